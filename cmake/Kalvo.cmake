# kalvo_library(<name> [DEPS <targets...>])
# Declares the static library kalvo_<name> from every .cpp in the calling folder.
function(kalvo_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        # A folder with headers only so far.
        add_library(kalvo_${name} INTERFACE)
        target_include_directories(kalvo_${name} INTERFACE ${CMAKE_SOURCE_DIR})
        if(ARG_DEPS)
            target_link_libraries(kalvo_${name} INTERFACE ${ARG_DEPS})
        endif()
        return()
    endif()
    add_library(kalvo_${name} STATIC ${sources})
    target_include_directories(kalvo_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    if(ARG_DEPS)
        target_link_libraries(kalvo_${name} PUBLIC ${ARG_DEPS})
    endif()
endfunction()

# kalvo_link_whole(<target> <libs...>)
# Links the given static libraries whole into <target>, so that every class that registers
# itself at start-up is present even where nothing in the program names it (a class met only
# in a file being read must still be found by name).
function(kalvo_link_whole target)
    foreach(lib ${ARGN})
        if(TARGET ${lib})
            get_target_property(type ${lib} TYPE)
            if(type STREQUAL "STATIC_LIBRARY")
                target_link_libraries(${target} PRIVATE ${lib})
                target_link_options(${target} PRIVATE
                    "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
            endif()
        endif()
    endforeach()
endfunction()

# The engine libraries that exist, lowest first.
function(kalvo_engine_libraries out)
    set(libs)
    foreach(sub platform foundation scene geometry materials movie render export import)
        if(TARGET kalvo_${sub})
            list(APPEND libs kalvo_${sub})
        endif()
    endforeach()
    set(${out} ${libs} PARENT_SCOPE)
endfunction()
