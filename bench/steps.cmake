# Detection benchmark: install step 4's wall time against its fixed waits, in a lab (needs
# root); run with "cmake --build BUILD --target bench-detect".
add_executable(quvo-detect-bench ${CMAKE_CURRENT_SOURCE_DIR}/detect_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/Wizard.cpp)
target_include_directories(quvo-detect-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quvo-detect-bench PRIVATE quvo quvo_lab_support Qt6::Test)
target_compile_definitions(quvo-detect-bench PRIVATE QUVO_TEST_PACK_DIR="${CMAKE_BINARY_DIR}")
set_target_properties(quvo-detect-bench PROPERTIES AUTOUIC OFF)
add_custom_target(bench-detect
  COMMAND quvo-detect-bench 10
  DEPENDS quvo-detect-bench quvo-routersim quvo-langpacks
  USES_TERMINAL)

# Whole runs of the real program in a lab, driven as the real-program runs drive it (needs
# root): the program's time against the fixed waits on the path, CPU time over wall time,
# peak memory; run with "cmake --build BUILD --target bench-fullrun".
add_custom_target(bench-fullrun
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/full_run.py
          --program $<TARGET_FILE:quvo-setup> --routersim $<TARGET_FILE:quvo-routersim>
          --rounds 3
  DEPENDS quvo-setup quvo-routersim quvo-langpacks
  USES_TERMINAL)
