# Install rules and the Debian package (CPack, DEB generator).
#
# The plug-ins go where Linux hosts look for them without being told:
# <prefix>/lib/vst3 and <prefix>/lib/lv2. The Standalone app becomes
# <prefix>/bin/zorvath with a desktop entry and icons; zorvath-render and
# both man pages come along. tools/package.sh builds a Release and runs
# cpack; `cmake --install BUILD --strip` installs the same files.

# Installing (and cpack) takes what is built and builds nothing itself:
# otherwise it would first build every test suite and tool of the tree.
# tools/package.sh builds the targets installed here.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(ZORVATH_PACKAGE_FILES ${PROJECT_SOURCE_DIR}/packaging)
set(ZORVATH_GENERATED_FILES ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${ZORVATH_GENERATED_FILES})

# Man pages and the changelog are installed compressed, as Debian expects,
# with gzip -n so that the same sources give the same bytes. They are made
# when CMake configures; a changed source reconfigures.
function(zorvath_gzip source output)
    execute_process(COMMAND gzip -9nc "${source}"
                    OUTPUT_FILE "${output}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not gzip ${source}")
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

foreach(page zorvath zorvath-render)
    configure_file(${ZORVATH_PACKAGE_FILES}/${page}.1.in ${ZORVATH_GENERATED_FILES}/${page}.1 @ONLY)
    zorvath_gzip(${ZORVATH_GENERATED_FILES}/${page}.1 ${ZORVATH_GENERATED_FILES}/${page}.1.gz)
endforeach()
zorvath_gzip(${ZORVATH_PACKAGE_FILES}/changelog ${ZORVATH_GENERATED_FILES}/changelog.Debian.gz)

# ---------------------------------------------------------------------------
# The plug-in bundles as the build leaves them: the LV2 bundle after
# cmake/lv2_scalepoints.sh has rewritten its Turtle files.
install(DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:Zorvath_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>/
        DESTINATION lib/vst3/Zorvath.vst3)
install(DIRECTORY $<TARGET_FILE_DIR:Zorvath_LV2>/
        DESTINATION lib/lv2/Zorvath.lv2)

# The Standalone app under a command name in lower case, like every other
# command.
install(PROGRAMS $<TARGET_FILE:Zorvath_Standalone> DESTINATION bin RENAME zorvath)
install(TARGETS zorvath-render RUNTIME DESTINATION bin)

install(FILES ${ZORVATH_GENERATED_FILES}/zorvath.1.gz ${ZORVATH_GENERATED_FILES}/zorvath-render.1.gz
        DESTINATION share/man/man1)
install(FILES ${ZORVATH_PACKAGE_FILES}/zorvath.desktop DESTINATION share/applications)
foreach(size 48 128 256)
    install(FILES ${ZORVATH_PACKAGE_FILES}/icons/zorvath-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME zorvath.png)
endforeach()
install(FILES ${ZORVATH_PACKAGE_FILES}/copyright ${ZORVATH_GENERATED_FILES}/changelog.Debian.gz
        DESTINATION share/doc/zorvath)
install(FILES ${ZORVATH_PACKAGE_FILES}/lintian-overrides
        DESTINATION share/lintian/overrides
        RENAME zorvath)

# Stripping (cmake --install --strip, and cpack, which sets
# CMAKE_INSTALL_DO_STRIP from CPACK_STRIP_FILES) as Debian's dh_strip does
# it: symbols the dynamic linker does not need, and the compiler's notes.
# install(TARGETS) would strip only what it installs itself; the bundles
# and the renamed Standalone are copied as files, so all of them are
# stripped here, once they are in place.
install(CODE "set(zorvath_strip \"${CMAKE_STRIP}\")")
install(CODE [[
if(CMAKE_INSTALL_DO_STRIP)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE modules "${root}/lib/vst3/Zorvath.vst3/*.so" "${root}/lib/lv2/Zorvath.lv2/*.so")
    foreach(file IN LISTS modules)
        execute_process(COMMAND "${zorvath_strip}" --remove-section=.comment --remove-section=.note
                                --strip-unneeded "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    foreach(file "${root}/bin/zorvath" "${root}/bin/zorvath-render")
        execute_process(COMMAND "${zorvath_strip}" --remove-section=.comment --remove-section=.note
                                "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
]])

# ---------------------------------------------------------------------------
# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvath)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZORVATH_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${ZORVATH_COMPANY} <${ZORVATH_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial distortion and shaping audio effect (VST3, LV2, standalone)")
set(CPACK_PACKAGE_DESCRIPTION [[
Zorvath is an audio effect: a serial chain of up to eight module slots
(clippers, folders, crushers, filters, a peak EQ, ring modulation, width,
pan and gain), run 2x oversampled with honestly reported latency, with two
presets A and B, twenty programs and a named undo history.

This package installs it as a VST3 plug-in and an LV2 plug-in, where audio
hosts look for them, as a stand-alone application (zorvath) and as
zorvath-render, which renders audio files through the effect from the
command line.

Zorvath is free software under the GNU General Public License, version 3
or (at your option) any later version.]])
# The licence the package carries (its copyright file names it per file).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVATH_COMPANY} <${ZORVATH_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZORVATH_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries the binaries link come from dpkg-shlibdeps. JUCE opens the X11
# libraries with dlopen() instead, so no tool can see them: Xlib and Xext
# are needed for any window (the Standalone app, the plug-ins' editors);
# without the others JUCE still runs, without custom mouse cursors,
# per-screen layout and scale, or transparent windows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrender1, libxrandr2")

include(CPack)
