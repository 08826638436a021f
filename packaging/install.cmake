# What `cmake --install` puts on the system, and what the Debian package ships: the program in
# a folder of its own with its language packs beside it (it looks for them in its own folder),
# a link to it on the PATH, the desktop entry, the icon, the manual page and the copyright.
include(GNUInstallDirs)

set(QUVO_PROGRAM_DIR "lib/quvo-setup" CACHE STRING
    "Folder under the install prefix for the program and its language packs")

# Every library it needs is a system one: no search path of its own (Qt's project setup would
# give it $ORIGIN, which a program with file capabilities must not have).
set_target_properties(quvo-setup PROPERTIES INSTALL_RPATH "")
install(TARGETS quvo-setup RUNTIME DESTINATION ${QUVO_PROGRAM_DIR})
install(FILES ${CMAKE_BINARY_DIR}/ResEN.rcc ${CMAKE_BINARY_DIR}/ResFR.rcc
              ${CMAKE_BINARY_DIR}/ResGE.rcc ${CMAKE_BINARY_DIR}/ResIT.rcc
              ${CMAKE_BINARY_DIR}/ResSP.rcc
        DESTINATION ${QUVO_PROGRAM_DIR})
# A relative link, so the tree works under any prefix and DESTDIR. The program finds its
# packs through /proc/self/exe, which names the real file, not the link.
file(RELATIVE_PATH quvo_link_target "/${CMAKE_INSTALL_BINDIR}"
     "/${QUVO_PROGRAM_DIR}/quvo-setup")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ${quvo_link_target} ${CMAKE_BINARY_DIR}/packaging/quvo-setup SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quvo-setup DESTINATION ${CMAKE_INSTALL_BINDIR})

set(quvo_packaging ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${quvo_packaging}/quvo-setup.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${quvo_packaging}/quvo-setup.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Debian's conventions: the manual page and the changelog compressed, the copyright as is
# (a native package: the changelog is changelog.gz).
find_program(QUVO_GZIP gzip REQUIRED)
foreach(doc quvo-setup.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${quvo_packaging}/${doc} ${CMAKE_BINARY_DIR}/packaging/${doc}
    COMMAND ${QUVO_GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/${doc}
    DEPENDS ${quvo_packaging}/${doc} VERBATIM)
endforeach()
add_custom_target(quvo-install-docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/quvo-setup.1.gz
                  ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quvo-setup.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${quvo_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quvo-setup)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quvo-setup)
