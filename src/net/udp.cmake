# Router discovery and the DHCP probe over UDP.
target_sources(quvo PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/net/DatagramSocket.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/net/UDPClient.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/net/DhcpProbe.cpp)
