# Installation (cmake --install) and the Debian package (make package).
#
#   bin/vadora, bin/vadora-cli
#   share/vadora/                      style sheets, Help/ (the user documents as PDF)
#   share/applications/vadora.desktop  share/mime/packages/vadora.xml
#   share/icons/hicolor/*/apps/vadora.{svg,png}
#   share/man/man1/vadora.1.gz, vadora-cli.1.gz
#   share/doc/vadora/                  user guide, README, LICENSE, copyright, changelog

install(TARGETS vadora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/README.md
              ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${VADORA_DOC_DESTINATION})
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian-copyright DESTINATION ${VADORA_DOC_DESTINATION}
        RENAME copyright)

# Compressed as Debian wants them: gzip -9 without a time stamp, so builds repeat.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(VADORA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${VADORA_CHANGELOG_GZ}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/resources/changelog > ${VADORA_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/changelog
  VERBATIM)
set(VADORA_INSTALL_OUTPUTS ${VADORA_CHANGELOG_GZ})
install(FILES ${VADORA_CHANGELOG_GZ} DESTINATION ${VADORA_DOC_DESTINATION})

# Manual pages from the programs' own --help and --version.
find_program(HELP2MAN_PROGRAM help2man)
function(vadora_man_page target description)
  if(NOT HELP2MAN_PROGRAM)
    message(WARNING "help2man not found: no manual page for ${target}")
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${HELP2MAN_PROGRAM} --no-info --name=${description} --section=1
            --version-string=${PROJECT_VERSION} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP_PROGRAM} -9nf ${page}
    DEPENDS ${target}
    VERBATIM)
  set(VADORA_INSTALL_OUTPUTS ${VADORA_INSTALL_OUTPUTS} ${page}.gz PARENT_SCOPE)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
vadora_man_page(vadora-cli "process moving-boat ADCP discharge measurements without a window")

if(VADORA_BUILD_APP)
  install(TARGETS vadora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  vadora_man_page(vadora "compute, review and archive moving-boat ADCP discharge measurements")
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vadora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vadora-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME vadora.xml)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vadora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size ${VADORA_ICON_SIZES})
    install(FILES ${VADORA_ICON_DIR}/${size}/vadora.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(DIRECTORY ${VADORA_HELP_DIR}/ DESTINATION ${VADORA_DATA_DESTINATION}/Help
          FILES_MATCHING PATTERN "*.pdf")
endif()
add_custom_target(install_files ALL DEPENDS ${VADORA_INSTALL_OUTPUTS})

# The Debian package: vadora_<version>_amd64.deb, its dependencies computed from the binaries.
# Debian's MIME, desktop and icon databases are refreshed by their own dpkg triggers when files
# land in their folders, so the package needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vadora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vadora developers")
set(CPACK_PACKAGE_CONTACT "Vadora developers <vadora@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moving-boat ADCP river discharge computation and review")
# The extended description (CPack puts the summary above it as the synopsis and indents it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Vadora computes, reviews and archives river discharge measured from a
moving boat with an acoustic Doppler current profiler (ADCP). It reads
TRDI PD0 ensemble files with their WinRiver II measurement file and
RiverSurveyor MATLAB transect files, recomputes every transect under one
consistent set of rules (filters, interpolation, extrapolation, edges,
moving-bed correction), checks quality, estimates uncertainty, and saves
the measurement as a MATLAB file with an XML summary.

The package holds the desktop application (vadora), the command-line
batch tool (vadora-cli) and the vadora module for Python 3.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET vadora_python)
  # The module is built for one Python version; it hands data out as pandas and xarray objects.
  math(EXPR VADORA_PYTHON_NEXT "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${VADORA_PYTHON_NEXT})")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy, python3-pandas, python3-xarray")
endif()
# Opened when needed rather than linked, so the dependency scan does not see it.
if(VADORA_NETCDF_PACKAGE)
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${VADORA_NETCDF_PACKAGE}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VADORA_NETCDF_PACKAGE}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME vadora_${PROJECT_VERSION}_amd64)
include(CPack)
