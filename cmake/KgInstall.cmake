# The whole install (`cmake --install <build> --prefix P`): the program folder
# P/${KG_INSTALL_PROGRAM_DIR} holds what the build's program folder holds (the
# program, Qlc31Service, GattlinkAgent, every library it loads or links, the
# Flashsmith tool, the translations and the cooler's check image), with RPATH
# $ORIGIN so nothing needs LD_LIBRARY_PATH; P/bin/KestrovaneGearhold is the
# command (a relative link to the program, which finds its folder through the
# link), with a desktop entry and its icon under P/share and the udev rule
# under P/lib/udev/rules.d. The program and the check image are installed
# where they are built; everything else is listed here.

install(TARGETS Qlc31Service GattlinkAgent
  RUNTIME DESTINATION ${KG_INSTALL_PROGRAM_DIR} COMPONENT program)
install(TARGETS Pointerwire Gattlink Gattlink64 HostMetrics Qlc31CoolerComm Quillbook CrashRpt cpuidsdk
                jl_firmware_upgrade_x86
  LIBRARY DESTINATION ${KG_INSTALL_PROGRAM_DIR} COMPONENT program)
install(TARGETS Flashsmith RUNTIME DESTINATION ${KG_INSTALL_PROGRAM_DIR}/Flashsmith COMPONENT program)

# The command: a relative link, so the tree can be moved (or staged with DESTDIR) whole.
file(RELATIVE_PATH KG_PROGRAM_FROM_BIN /bin /${KG_INSTALL_PROGRAM_DIR}/KestrovaneGearhold)
install(CODE "
  set(kg_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${kg_bin}\")
  file(REMOVE \"\${kg_bin}/KestrovaneGearhold\")
  file(CREATE_LINK \"${KG_PROGRAM_FROM_BIN}\" \"\${kg_bin}/KestrovaneGearhold\" SYMBOLIC)
  message(STATUS \"Installing: \${kg_bin}/KestrovaneGearhold -> ${KG_PROGRAM_FROM_BIN}\")
  " COMPONENT program)

# The desktop entry names the installed command of the prefix installed to.
set(KG_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/KestrovaneGearhold/resources/desktop)
install(CODE "set(KG_DESKTOP_TEMPLATE \"${KG_DESKTOP_DIR}/kestrovane-gearhold.desktop.in\")" COMPONENT desktop)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KgDesktopEntry.cmake COMPONENT desktop)
install(FILES ${KG_DESKTOP_DIR}/kestrovane-gearhold.svg
  DESTINATION share/icons/hicolor/scalable/apps COMPONENT desktop)

install(FILES ${PROJECT_SOURCE_DIR}/scripts/udev/70-kestrovane-gearhold.rules
  DESTINATION lib/udev/rules.d COMPONENT udev)
