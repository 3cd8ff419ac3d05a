# The site the host serves: the files of web/ listed here, plus the client
# script bundled from web/src/. Everything is staged into ${SITE_DIR} (which
# the browser-mode tests serve as it is) and compiled into assets.cpp.

# Exactly the files of the served tree; web/src and anything else in web/ stay out.
set(SITE_STATIC_FILES
  app.html
  manifest.webmanifest
  brand-icon-192.png
  brand-icon-512.png
  brand-logo.webp
  sawmill-cover.svg
  sawmill-icon.svg
  sample-log-1.svg
  sample-log-2.svg
  sample-log-3.svg
  sample-timber-1.svg
  sample-timber-2.svg
  sample-timber-3.svg
)
set(SITE_SCRIPT sawmill-app.js)

set(WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
# The client's ES modules, bundled by esbuild into the one classic script the
# page loads (an immediately invoked function, so nothing leaks into the
# page's global scope except what window-names.js hands on). The source map
# sits beside it for development and is not embedded.
file(GLOB_RECURSE CLIENT_SOURCES CONFIGURE_DEPENDS ${WEB_DIR}/src/*.js)
find_program(ESBUILD esbuild REQUIRED)

# Bundled beside its map in client/, then copied alone into the site, which
# holds exactly the files served.
set(CLIENT_BUNDLE_DIR ${CMAKE_BINARY_DIR}/client)
add_custom_command(
  OUTPUT ${SITE_DIR}/${SITE_SCRIPT}
  COMMAND ${ESBUILD} ${WEB_DIR}/src/main.js --bundle --format=iife --target=es2020 --charset=utf8
          --log-level=warning --sourcemap=external --outfile=${CLIENT_BUNDLE_DIR}/${SITE_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E copy ${CLIENT_BUNDLE_DIR}/${SITE_SCRIPT} ${SITE_DIR}/${SITE_SCRIPT}
  DEPENDS ${CLIENT_SOURCES}
  COMMENT "Bundling the client script"
  VERBATIM)

set(SITE_OUTPUTS ${SITE_DIR}/${SITE_SCRIPT})
foreach(f IN LISTS SITE_STATIC_FILES)
  add_custom_command(
    OUTPUT ${SITE_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_DIR}/${f} ${SITE_DIR}/${f}
    DEPENDS ${WEB_DIR}/${f}
    VERBATIM)
  list(APPEND SITE_OUTPUTS ${SITE_DIR}/${f})
endforeach()

set(SITE_ASSET_NAMES ${SITE_STATIC_FILES} ${SITE_SCRIPT})
list(SORT SITE_ASSET_NAMES)
set(SITE_INPUTS ${CLIENT_SOURCES})
foreach(f IN LISTS SITE_STATIC_FILES)
  list(APPEND SITE_INPUTS ${WEB_DIR}/${f})
endforeach()

# Each generated file has one target whose rules make it. A make build
# copies the rules of a custom command into every target that names its
# output, and a parallel build then runs the same copy twice at once on one
# file; so the site's files belong to `site` alone, and assets.cpp (owned by
# site_assets) waits for that target and watches the site's inputs instead
# of naming the copies.
add_custom_target(site ALL DEPENDS ${SITE_OUTPUTS})

set(ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/assets.cpp)
add_custom_command(
  OUTPUT ${ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${SITE_DIR} "-DNAMES=${SITE_ASSET_NAMES}"
          -DOUT=${ASSETS_CPP} -P ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  DEPENDS site ${SITE_INPUTS} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  COMMENT "Embedding the site into assets.cpp"
  VERBATIM)

# The embedded site as a library of its own, defined here because a generated
# source must be built in the directory whose custom command makes it.
add_library(site_assets STATIC ${ASSETS_CPP})
target_include_directories(site_assets PUBLIC ${CMAKE_SOURCE_DIR}/host)
