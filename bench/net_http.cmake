# HTTP client benchmark: 300 sequential requests through THTTPCThread against quvo-routersim
# on loopback (no lab needed); run with "cmake --build BUILD --target bench-http".
add_executable(quvo-http-bench ${CMAKE_CURRENT_SOURCE_DIR}/http_bench.cpp)
target_link_libraries(quvo-http-bench PRIVATE quvo)
set_target_properties(quvo-http-bench PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
add_custom_target(bench-http
  COMMAND quvo-http-bench $<TARGET_FILE:quvo-routersim> 300
  DEPENDS quvo-http-bench quvo-routersim
  USES_TERMINAL)
