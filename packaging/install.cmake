# What `cmake --install` puts where: the programs in bin, the demo data in share/tesmo, and
# the files desktops, systemd and polkit look for. Rules for a program exist only when the
# program is built.
include(GNUInstallDirs)

set(TESMO_APP_ID io.github.tesmo.Tesmo)
set(TESMO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The monitor finds its data from its own directory, so an installed tree can be moved.
file(RELATIVE_PATH tesmo_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/tesmo)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/config/shipped_files.cpp PROPERTIES
  COMPILE_DEFINITIONS TESMO_DATA_FROM_BIN="${tesmo_data_from_bin}")

if(TARGET tesmo)
  install(TARGETS tesmo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  file(GLOB tesmo_shipped_data CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.txt)
  install(FILES ${tesmo_shipped_data} DESTINATION ${CMAKE_INSTALL_DATADIR}/tesmo)
  install(FILES ${TESMO_PACKAGING_DIR}/${TESMO_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TESMO_PACKAGING_DIR}/${TESMO_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${TESMO_PACKAGING_DIR}/icons/${TESMO_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${TESMO_PACKAGING_DIR}/icons/${size}/${TESMO_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${TESMO_PACKAGING_DIR}/man/tesmo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(TARGET tesmod)
  # systemd's own unit directory for a /usr install (/lib/systemd/system on Debian 12),
  # else one under the prefix.
  set(TESMO_SYSTEMD_UNIT_DIR "" CACHE PATH "Where tesmod.service is installed")
  set(tesmo_unit_dir ${TESMO_SYSTEMD_UNIT_DIR})
  if(NOT tesmo_unit_dir AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_get_variable(tesmo_unit_dir systemd systemdsystemunitdir)
    endif()
  endif()
  if(NOT tesmo_unit_dir)
    set(tesmo_unit_dir lib/systemd/system)
  endif()
  configure_file(${TESMO_PACKAGING_DIR}/tesmod.service.in ${CMAKE_BINARY_DIR}/tesmod.service @ONLY)

  install(TARGETS tesmod RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/tesmod.service DESTINATION ${tesmo_unit_dir})
  install(FILES ${TESMO_PACKAGING_DIR}/tesmod.sysusers
          DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d RENAME tesmod.conf)
  install(FILES ${TESMO_PACKAGING_DIR}/tesmod.rules
          DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d RENAME 60-tesmod.rules)
  install(FILES ${TESMO_PACKAGING_DIR}/tesmod.ini
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tesmod RENAME UpsIni.ini)
  install(FILES ${TESMO_PACKAGING_DIR}/man/tesmod.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
endif()
