# Router request benchmark: each operation's wall time against its fixed wait, in a lab
# (needs root); run with "cmake --build BUILD --target bench-router".
add_executable(quvo-router-bench ${CMAKE_CURRENT_SOURCE_DIR}/router_bench.cpp)
target_link_libraries(quvo-router-bench PRIVATE quvo quvo_lab_support)
set_target_properties(quvo-router-bench PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
add_custom_target(bench-router
  COMMAND quvo-router-bench 5
  DEPENDS quvo-router-bench quvo-routersim
  USES_TERMINAL)
