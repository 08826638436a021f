# Sending benchmark: the internet page's sending step against its fixed waits, in a lab
# (needs root); run with "cmake --build BUILD --target bench-send".
add_executable(quvo-send-bench ${CMAKE_CURRENT_SOURCE_DIR}/send_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/Wizard.cpp)
target_include_directories(quvo-send-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quvo-send-bench PRIVATE quvo quvo_lab_support Qt6::Test)
target_compile_definitions(quvo-send-bench PRIVATE QUVO_TEST_PACK_DIR="${CMAKE_BINARY_DIR}")
set_target_properties(quvo-send-bench PROPERTIES AUTOUIC OFF)
add_custom_target(bench-send
  COMMAND quvo-send-bench 3
  DEPENDS quvo-send-bench quvo-routersim quvo-langpacks
  USES_TERMINAL)
