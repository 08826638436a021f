# The closing view's QR code for joining the wireless network (libqrencode).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUVO_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_sources(quvo PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/app/JoinCodeView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/steps/JoinCode.cpp)
target_link_libraries(quvo PRIVATE PkgConfig::QUVO_QRENCODE)
