# Ping benchmark: 300 PingHost calls per socket kind in a lab of its own (needs root).
add_executable(quvo-ping-bench ${CMAKE_CURRENT_SOURCE_DIR}/ping_bench.cpp)
target_link_libraries(quvo-ping-bench PRIVATE quvo)
get_filename_component(QUVO_PING_BENCH_LAB ${CMAKE_CURRENT_SOURCE_DIR}/../lab/quvo-lab REALPATH)
add_custom_target(bench-ping
  COMMAND quvo-ping-bench ${QUVO_PING_BENCH_LAB} 300
  DEPENDS quvo-ping-bench
  USES_TERMINAL)
