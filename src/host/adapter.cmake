# Adapter information, link check and TCP/IP repair, over rtnetlink (libnl-route-3),
# the D-Bus interfaces of NetworkManager and systemd-networkd, and the system's DHCP client.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUVO_LIBNL REQUIRED IMPORTED_TARGET libnl-3.0 libnl-route-3.0)
target_sources(quvo PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/host/AdapterLink.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/MyIPConfig.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/TcpIpRepair.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/TcpIpRepairHook.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/DbusCall.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/DhcpClient.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/DirectTcpIp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/Ethtool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/Netlink.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/NetworkManager.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/Networkd.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/Privileges.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/PumpingPause.cpp)
target_link_libraries(quvo PUBLIC Qt6::DBus PkgConfig::QUVO_LIBNL)
