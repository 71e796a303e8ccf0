# What `cmake --install` puts where: the programs in bin, the demo data in share/tesmo, and
# the files desktops, systemd and polkit look for. Rules for a program exist only when the
# program is built.
include(GNUInstallDirs)

set(TESMO_APP_ID io.github.tesmo.Tesmo)
set(TESMO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# A path as a manual page prints it: "-" is a hyphen there only when escaped.
function(tesmo_man_path variable path)
  string(REPLACE "-" "\\-" escaped "${path}")
  set(${variable} "${escaped}" PARENT_SCOPE)
endfunction()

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
  # Screenshots only where they will stay: a distributor who hosts them names the address
  # (ending in /), and each image of packaging/screenshots is listed under it.
  set(TESMO_SCREENSHOT_URL "" CACHE STRING "Address the AppStream screenshots are published under")
  set(TESMO_METAINFO_SCREENSHOTS "")
  if(TESMO_SCREENSHOT_URL)
    set(tesmo_shots
        "module-diagram.png|The main unit running on mains, drawn as a module diagram|"
        "meters.png|Dials and LED bars of the measurements|"
        "alarms-and-status.png|Status flags and active alarms|"
        "trend-charts.png|Input and output voltage over time|"
        "module-diagram-zh.png|The same window in Chinese|中文界面")
    set(tesmo_first TRUE)
    foreach(shot IN LISTS tesmo_shots)
      string(REPLACE "|" ";" shot "${shot}")
      list(GET shot 0 file)
      list(GET shot 1 caption)
      list(GET shot 2 caption_zh)
      if(tesmo_first)
        string(APPEND TESMO_METAINFO_SCREENSHOTS "    <screenshot type=\"default\">\n")
        set(tesmo_first FALSE)
      else()
        string(APPEND TESMO_METAINFO_SCREENSHOTS "    <screenshot>\n")
      endif()
      string(APPEND TESMO_METAINFO_SCREENSHOTS "      <caption>${caption}</caption>\n")
      if(caption_zh)
        string(APPEND TESMO_METAINFO_SCREENSHOTS
               "      <caption xml:lang=\"zh_CN\">${caption_zh}</caption>\n")
      endif()
      string(APPEND TESMO_METAINFO_SCREENSHOTS
             "      <image type=\"source\" width=\"885\" height=\"642\">${TESMO_SCREENSHOT_URL}${file}</image>\n"
             "    </screenshot>\n")
    endforeach()
    set(TESMO_METAINFO_SCREENSHOTS "  <screenshots>\n${TESMO_METAINFO_SCREENSHOTS}  </screenshots>\n")
  endif()
  configure_file(${TESMO_PACKAGING_DIR}/${TESMO_APP_ID}.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/${TESMO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${TESMO_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${TESMO_PACKAGING_DIR}/icons/${TESMO_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${TESMO_PACKAGING_DIR}/icons/${size}/${TESMO_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # The manual names the files where this install puts them.
  tesmo_man_path(TESMO_MAN_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/tesmo)
  configure_file(${TESMO_PACKAGING_DIR}/man/tesmo.1.in ${CMAKE_BINARY_DIR}/man/tesmo.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/tesmo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
  # Where the unit and the manual say the service's settings are, whatever the prefix.
  install(FILES ${TESMO_PACKAGING_DIR}/tesmod.ini DESTINATION /etc/tesmod RENAME UpsIni.ini)
  if(IS_ABSOLUTE ${tesmo_unit_dir})
    tesmo_man_path(TESMO_MAN_UNIT_FILE ${tesmo_unit_dir}/tesmod.service)
  else()
    tesmo_man_path(TESMO_MAN_UNIT_FILE ${CMAKE_INSTALL_PREFIX}/${tesmo_unit_dir}/tesmod.service)
  endif()
  tesmo_man_path(TESMO_MAN_SYSUSERS_FILE ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d/tesmod.conf)
  tesmo_man_path(TESMO_MAN_POLKIT_FILE
                 ${CMAKE_INSTALL_FULL_DATADIR}/polkit-1/rules.d/60-tesmod.rules)
  configure_file(${TESMO_PACKAGING_DIR}/man/tesmod.8.in ${CMAKE_BINARY_DIR}/man/tesmod.8 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/tesmod.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
endif()
