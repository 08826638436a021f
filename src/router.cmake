target_sources(quvo PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/router/CommandUrl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/router/RouterCommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/router/RouterRequests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/router/ReplyValues.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/router/SysInfo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/router/SysInfoFields.cpp)
