# package.cmake -- the installed layout (Debian's for games) and the Debian package made by
# CPack: the programs, the generated data/, a launcher, a menu entry with the logo as its
# icon, manual pages, copyright and changelog.
include(${CMAKE_CURRENT_LIST_DIR}/dirs.cmake)

# The icon's arithmetic, apart so that every build tests it.
add_library(lasiko_iconscale STATIC ${CMAKE_CURRENT_LIST_DIR}/iconscale.cpp)
target_include_directories(lasiko_iconscale PUBLIC ${PROJECT_SOURCE_DIR})

# The data, and the icon drawn from it, exist only where the build makes data/.
if(NOT LASIKO_MAKE_DATA)
  message(STATUS "No install rules or package: this build does not make data/ (LASIKO_MAKE_DATA is off)")
  return()
endif()

set(LASIKO_PACKAGE_MAINTAINER "Lasiko team <lasiko@example.org>" CACHE STRING
    "Maintainer named in the Debian package and its changelog")
set(LASIKO_PACKAGE_PREFIX "/usr" CACHE STRING "Install prefix inside the Debian package")

set(lasiko_pkg_src ${CMAKE_CURRENT_LIST_DIR})
set(lasiko_pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(lasiko_data_logo ${LASIKO_DATA_ROOT}/data/qel-logo.jpg)
# Paths named in the manual pages: those of the package.
set(LASIKO_DATA_DOC ${LASIKO_PACKAGE_PREFIX}/${LASIKO_INSTALL_DATADIR})
set(LASIKO_LIBEXEC_DOC ${LASIKO_PACKAGE_PREFIX}/${LASIKO_INSTALL_LIBEXECDIR})

# Programs: the show itself beside its launcher's folder, the tools on the path.
install(TARGETS lasiko RUNTIME DESTINATION ${LASIKO_INSTALL_LIBEXECDIR})
install(TARGETS lasiko-capture lasiko-makedata lasiko-bench RUNTIME DESTINATION ${LASIKO_INSTALL_GAMESDIR})
configure_file(${lasiko_pkg_src}/lasiko.in ${lasiko_pkg_out}/lasiko @ONLY)
install(PROGRAMS ${lasiko_pkg_out}/lasiko DESTINATION ${LASIKO_INSTALL_GAMESDIR})

# The generated data, without the generator's manifest.
install(DIRECTORY ${LASIKO_DATA_ROOT}/data DESTINATION ${LASIKO_INSTALL_DATADIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE
        PATTERN .generated EXCLUDE)

# Menu entry and icon: the generated logo, shrunk to the usual hicolor sizes.
# The entry names the launcher by its full path (a desktop session's PATH may lack the
# games folder), so it is written at install time, when the prefix is known: /usr inside
# the package, or whatever `cmake --install --prefix` says.
install(CODE "
  set(LASIKO_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${LASIKO_INSTALL_GAMESDIR}/lasiko\")
  configure_file(\"${lasiko_pkg_src}/lasiko.desktop.in\" \"${lasiko_pkg_out}/install/lasiko.desktop\" @ONLY)
  file(INSTALL \"${lasiko_pkg_out}/install/lasiko.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")
add_executable(lasiko-makeicon ${lasiko_pkg_src}/makeicon.cpp)
target_link_libraries(lasiko-makeicon PRIVATE lasiko_core lasiko_iconscale)
set(lasiko_icons)
foreach(side 48 64 128)
  set(icon ${lasiko_pkg_out}/icons/${side}x${side}/lasiko.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lasiko_pkg_out}/icons/${side}x${side}
    COMMAND lasiko-makeicon ${lasiko_data_logo} ${side} ${icon}
    DEPENDS lasiko-makeicon ${lasiko_data_logo}
    COMMENT "Drawing the ${side}x${side} menu icon from the logo"
    VERBATIM)
  list(APPEND lasiko_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${side}x${side}/apps)
endforeach()
add_custom_target(lasiko-icons ALL DEPENDS ${lasiko_icons})
add_dependencies(lasiko-icons showdata)

# Manual pages, section 6 (games), compressed the way Debian wants them (no name, no time).
set(lasiko_manpages)
function(lasiko_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()
configure_file(${lasiko_pkg_src}/lasiko.6.in ${lasiko_pkg_out}/man/lasiko.6 @ONLY)
lasiko_gzip(${lasiko_pkg_out}/man/lasiko.6 ${lasiko_pkg_out}/man/lasiko.6.gz)
list(APPEND lasiko_manpages ${lasiko_pkg_out}/man/lasiko.6.gz)
# The tools' pages come from their --help, so they never disagree with it.
find_program(LASIKO_HELP2MAN help2man)
if(LASIKO_HELP2MAN)
  configure_file(${lasiko_pkg_src}/datafolder.h2m ${lasiko_pkg_out}/man/datafolder.h2m @ONLY)
  set(lasiko_h2m_lasiko-capture datafolder "record the Lasiko show to a video, PNG frames or one still")
  set(lasiko_h2m_lasiko-bench datafolder "measure the Lasiko show's start-up, drawing passes and scenes")
  set(lasiko_h2m_lasiko-makedata makedata "write the Lasiko show's data folder from code")
  configure_file(${lasiko_pkg_src}/makedata.h2m ${lasiko_pkg_out}/man/makedata.h2m COPYONLY)
  foreach(program lasiko-capture lasiko-bench lasiko-makedata)
    list(GET lasiko_h2m_${program} 0 include)
    list(GET lasiko_h2m_${program} 1 summary)
    set(page ${lasiko_pkg_out}/man/${program}.6)
    # help2man runs the tool through a stand-in of the same name: it takes a usage line
    # for the synopsis only when it reads "Usage:", and our tools write "usage:".
    set(standin ${lasiko_pkg_out}/man/help/${program})
    file(GENERATE OUTPUT ${standin}
         CONTENT "#!/bin/sh\n'$<TARGET_FILE:${program}>' \"$@\" 2>&1 | sed '1s/^usage:/Usage:/'\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    add_custom_command(OUTPUT ${page}
      COMMAND ${LASIKO_HELP2MAN} --no-info --section=6 --manual=Games
              --source=lasiko --version-string=${PROJECT_VERSION} --name=${summary}
              --include=${lasiko_pkg_out}/man/${include}.h2m --output=${page} ${standin}
      DEPENDS ${program} ${standin} ${lasiko_pkg_out}/man/${include}.h2m
      COMMENT "Writing the manual page of ${program} from its --help"
      VERBATIM)
    lasiko_gzip(${page} ${page}.gz)
    list(APPEND lasiko_manpages ${page}.gz)
  endforeach()
else()
  message(STATUS "help2man not found: the package will lack the tools' manual pages (apt-get install help2man)")
endif()
add_custom_target(lasiko-manpages ALL DEPENDS ${lasiko_manpages})
install(FILES ${lasiko_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# Copyright and changelog where Debian's tools look for them.
configure_file(${lasiko_pkg_src}/copyright.in ${lasiko_pkg_out}/copyright @ONLY)
configure_file(${lasiko_pkg_src}/changelog.in ${lasiko_pkg_out}/changelog @ONLY)
lasiko_gzip(${lasiko_pkg_out}/changelog ${lasiko_pkg_out}/changelog.gz)
add_custom_target(lasiko-changelog ALL DEPENDS ${lasiko_pkg_out}/changelog.gz)
install(FILES ${lasiko_pkg_out}/copyright ${lasiko_pkg_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lasiko)

# The Debian package: `cmake --build build --target package` (the build makes data/,
# icons and pages first). Library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lasiko)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LASIKO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${LASIKO_PACKAGE_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual demo of OpenGL effects")
# Lines of at most 72 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
"Lasiko plays a fixed show of 215 seconds: OpenGL feedback effects, a
stream of flipbook pictures, orbiting meshes, a sphere-mapped blob, a
scroller and credits, over a synthesised Ogg soundtrack. It runs on any
OpenGL driver, Mesa's software renderer included.
.
The package also holds lasiko-capture, which records the show
frame-exact without a display (to a video with its soundtrack, to PNG
frames or to one still), lasiko-bench, which measures it, and
lasiko-makedata, which writes the show's pictures, meshes and soundtrack
from code.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Without a GPU driver of its own the show draws through Mesa.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
