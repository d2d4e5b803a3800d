# Two fixes to Debian's JUCE 7.0.5 plug-in wrappers, each a patch in
# cmake/juce-patches/ that says why: the VST3 wrapper never calls the host's
# restartComponent from inside a call the host is making (Ardour 7.3 froze on
# a preset), and the LV2 wrapper reads the block lengths Audacity gives it.
#
# Debian's module sources stay untouched: at configure time the wrapper is
# copied into the build tree and patched there, and every plug-in format
# target compiles the copy in place of Debian's file. A patch that no longer
# applies stops the configuration, so a JUCE update cannot drop a fix
# silently.
find_program(ZORVATH_PATCH_PROGRAM patch)
if(NOT ZORVATH_PATCH_PROGRAM)
    message(FATAL_ERROR "patch is needed to apply cmake/juce-patches (Debian package 'patch')")
endif()

get_target_property(ZORVATH_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(ZORVATH_JUCE_PATCHED ${PROJECT_BINARY_DIR}/juce-patched)

# zorvath_patch_juce_wrapper(UNITY WRAPPER PATCH): UNITY is the module's
# top-level file that includes WRAPPER (both relative to
# juce_audio_plugin_client/), PATCH the file in cmake/juce-patches.
function(zorvath_patch_juce_wrapper unity wrapper patch)
    set(client ${ZORVATH_JUCE_MODULES}/juce_audio_plugin_client)
    set(patchfile ${PROJECT_SOURCE_DIR}/cmake/juce-patches/${patch})
    set(out ${ZORVATH_JUCE_PATCHED}/juce_audio_plugin_client)
    get_filename_component(wrapperdir ${out}/${wrapper} DIRECTORY)
    get_filename_component(debiandir ${client}/${wrapper} DIRECTORY)
    file(MAKE_DIRECTORY ${wrapperdir})
    execute_process(
        COMMAND ${ZORVATH_PATCH_PROGRAM} --batch --silent --output=${out}/${wrapper} ${client}/${wrapper} ${patchfile}
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake/juce-patches/${patch} does not apply to ${client}/${wrapper}:\n${output}")
    endif()
    # The unity file includes the wrapper by a relative path, so its copy
    # beside the patched wrapper picks that one.
    configure_file(${client}/${unity} ${out}/${unity} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${client}/${wrapper} ${patchfile})

    # Every format's wrapper target lists every unity file (each compiles to
    # nothing outside its own format), so the file is swapped in all of them.
    foreach(kind VST3 LV2 Standalone VST AU AUv3 AAX Unity)
        set(target juce_audio_plugin_client_${kind})
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(sources ${target} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${client}/${unity}$" "${out}/${unity}")
        set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
        # The wrapper's own includes of "../utility/..." resolve from
        # Debian's folder, which is not beside the copy.
        target_include_directories(${target} INTERFACE ${debiandir})
    endforeach()
endfunction()
