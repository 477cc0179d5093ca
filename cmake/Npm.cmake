find_program(NPM npm REQUIRED)

# vantik_npm_install(<files>...)
# Installs what the current folder's package-lock.json pins into node_modules of the current build folder, as soon as
# something depends on one of the named files in it.
function(vantik_npm_install)
    set(manifests ${CMAKE_CURRENT_SOURCE_DIR}/package.json ${CMAKE_CURRENT_SOURCE_DIR}/package-lock.json)
    list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_BINARY_DIR}/node_modules/ OUTPUT_VARIABLE files)
    add_custom_command(
        OUTPUT ${files}
        COMMAND ${CMAKE_COMMAND} -E copy ${manifests} .
        COMMAND ${NPM} ci --prefer-offline --ignore-scripts --no-audit --no-fund --loglevel=error
        COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${files}
        DEPENDS ${manifests}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        COMMENT "Installing npm packages"
        VERBATIM)
endfunction()
