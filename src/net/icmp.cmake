# ICMP echo: the wire format and the pinger over an ICMP datagram or raw socket.
target_sources(quvo PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/net/IcmpPacket.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/net/ICMP.cpp)
