# The HTTP client: the request's wire format and the worker thread that runs one request.
target_sources(quvo PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/net/HttpRequest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/net/HTTPCTrd.cpp)
find_package(Threads REQUIRED)
target_link_libraries(quvo PUBLIC Threads::Threads)
