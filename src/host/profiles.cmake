# Dial-up entries (NetworkManager connection profiles) and the browser proxy.
target_sources(quvo PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/host/MyRas.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/BrowserProxy.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/ProfileFacts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/NmKeyfile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/NmSettings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/Phonebook.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host/linux/DesktopProxy.cpp)
target_link_libraries(quvo PUBLIC Qt6::DBus)
