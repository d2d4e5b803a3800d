# Fixes to Debian's JUCE 7.0.5, each a patch in cmake/juce-patches/ that says
# why: the VST3 wrapper never calls the host's restartComponent from inside a
# call the host is making (Ardour 7.3 froze on a preset), the LV2 wrapper
# reads the block lengths Audacity gives it, neither wrapper takes a lock
# around the blocks it hands us, and a Linux window with nothing to repaint
# stops waking the message thread 60 to 100 times a second.
#
# Debian's module sources stay untouched: at configure time the file is
# copied into the build tree and patched there, and every target compiles the
# copy in place of Debian's file. A patch that no longer applies stops the
# configuration, so a JUCE update cannot drop a fix silently.
find_program(ZORVATH_PATCH_PROGRAM patch)
if(NOT ZORVATH_PATCH_PROGRAM)
    message(FATAL_ERROR "patch is needed to apply cmake/juce-patches (Debian package 'patch')")
endif()

get_target_property(ZORVATH_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(ZORVATH_JUCE_PATCHED ${PROJECT_BINARY_DIR}/juce-patched)

# zorvath_patch_juce(MODULE UNITY FILE PATCH...): UNITY is the module's
# top-level file that includes FILE (both relative to the module's folder);
# the PATCHes (files in cmake/juce-patches) apply in the order given.
function(zorvath_patch_juce module unity file)
    set(source ${ZORVATH_JUCE_MODULES}/${module})
    set(out ${ZORVATH_JUCE_PATCHED}/${module})
    get_filename_component(filedir ${out}/${file} DIRECTORY)
    get_filename_component(debiandir ${source}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${filedir})
    # Patched beside the result, which is replaced only when it changes, so
    # that configuring again does not rebuild the wrapper.
    set(work ${out}/${file}.patching)
    file(COPY_FILE ${source}/${file} ${work})
    foreach(patch ${ARGN})
        set(patchfile ${PROJECT_SOURCE_DIR}/cmake/juce-patches/${patch})
        execute_process(
            COMMAND ${ZORVATH_PATCH_PROGRAM} --batch --silent --no-backup-if-mismatch ${work} ${patchfile}
            RESULT_VARIABLE status
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "cmake/juce-patches/${patch} does not apply to ${source}/${file}:\n${output}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patchfile})
    endforeach()
    file(COPY_FILE ${work} ${out}/${file} ONLY_IF_DIFFERENT)
    file(REMOVE ${work})
    # The unity file includes the file by a relative path, so its copy beside
    # the patched file picks that one; every other file it includes is found
    # in Debian's folders, added to the include path below.
    configure_file(${source}/${unity} ${out}/${unity} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source}/${file})

    # The plug-in client's wrappers live in one target per format (each lists
    # every format's unity file, which compiles to nothing outside its own
    # format), so the file is swapped in all of them.
    if(module STREQUAL "juce_audio_plugin_client")
        set(targets)
        foreach(kind VST3 LV2 Standalone VST AU AUv3 AAX Unity)
            list(APPEND targets juce_audio_plugin_client_${kind})
        endforeach()
    else()
        set(targets ${module})
    endif()
    foreach(target ${targets})
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(sources ${target} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${source}/${unity}$" "${out}/${unity}")
        set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
        target_include_directories(${target} INTERFACE ${source} ${debiandir})
    endforeach()
endfunction()
