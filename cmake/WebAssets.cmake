# Builds the web interface with Vite and turns it into a C++ table.
set(WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(WEB_STAMP ${CMAKE_BINARY_DIR}/web-dist.stamp)
set(EMBEDDED_ASSETS_CPP ${GEN_DIR}/embedded_assets.cpp)

if(BREVALON_BUILD_WEB)
  file(GLOB_RECURSE WEB_INPUTS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/*.ts ${CMAKE_SOURCE_DIR}/web/*.tsx ${CMAKE_SOURCE_DIR}/web/*.css
    ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.json ${CMAKE_SOURCE_DIR}/web/*.js
    ${CMAKE_SOURCE_DIR}/web/assets/*)
  list(FILTER WEB_INPUTS EXCLUDE REGEX "/web/(dist|node_modules)/")
  list(FILTER WEB_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$")
  add_custom_command(
    OUTPUT ${WEB_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env
            BREVALON_WEB_OUT_DIR=${WEB_DIST}
            BREVALON_BACKEND_URL=${BREVALON_BACKEND_URL}
            BREVALON_VERSION=${PROJECT_VERSION}
            npm run --silent build:web -- --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${WEB_STAMP}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${WEB_INPUTS} ${CMAKE_SOURCE_DIR}/package.json ${CMAKE_SOURCE_DIR}/web/vite.config.ts
    COMMENT "Building the web interface"
    VERBATIM)
else()
  set(WEB_DIST ${CMAKE_SOURCE_DIR}/web/dist)
  file(TOUCH ${WEB_STAMP})
endif()

add_custom_command(
  OUTPUT ${EMBEDDED_ASSETS_CPP}
  COMMAND node ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs ${WEB_DIST} ${CMAKE_SOURCE_DIR}/icons/32x32.png ${EMBEDDED_ASSETS_CPP}
  DEPENDS ${WEB_STAMP} ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs ${CMAKE_SOURCE_DIR}/icons/32x32.png
  COMMENT "Embedding the web interface"
  VERBATIM)
