# The web page in the native build: its module built by emscripten in a build of its own, and
# the browser tests' npm packages installed into the build tree with `npm ci`; the tests are in
# tests/CMakeLists.txt.
#
# `make build` and `make test` set PICDUET_WEB; the sanitizer and exact-path suites, the
# packages and `make install` leave it off, and a cross build leaves it out: the module is the
# same whatever the native compiler does.
option(PICDUET_WEB "Build the web page's module with emscripten and run its tests" OFF)
if(NOT PICDUET_WEB OR CMAKE_CROSSCOMPILING OR PICDUET_FUZZ)
  return()
endif()

find_program(PICDUET_EMCMAKE emcmake)
find_program(PICDUET_NODE NAMES node nodejs)
find_program(PICDUET_NPM npm)
find_program(PICDUET_CHROMIUM NAMES chromium chromium-browser)
if(NOT PICDUET_EMCMAKE OR NOT PICDUET_NODE OR NOT PICDUET_NPM)
  set(web_missing "emscripten, nodejs and npm (emcmake ${PICDUET_EMCMAKE}, node ${PICDUET_NODE}, npm ${PICDUET_NPM})")
  if(PICDUET_REQUIRE_ALL)
    message(FATAL_ERROR "The web page's module needs ${web_missing}: make test installs them")
  endif()
  message(STATUS "The web page is left out: it needs ${web_missing}")
  return()
endif()
if(NOT PICDUET_CHROMIUM AND PICDUET_REQUIRE_ALL)
  message(FATAL_ERROR "The web page's browser tests need chromium: make test installs it")
endif()

# Debian's emscripten runs node on its own tools, which look for Debian's node packages.
set(web_env NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs:$ENV{NODE_PATH})
set(PICDUET_WEB_BUILD ${PROJECT_BINARY_DIR}/web)
set(PICDUET_WEB_SITE ${PICDUET_WEB_BUILD}/site)
# Under make, the module's build shares make's jobs.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(web_build ${CMAKE_COMMAND} -E env ${web_env} $(MAKE) site)
else()
  set(web_build ${CMAKE_COMMAND} -E env ${web_env} ${CMAKE_COMMAND} --build <BINARY_DIR> --target site)
endif()
include(ExternalProject)
ExternalProject_Add(web_module
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PICDUET_WEB_BUILD}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env ${web_env} ${PICDUET_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR>
                    -B <BINARY_DIR> -DCMAKE_BUILD_TYPE=Release -DPICDUET_TESTS=OFF -DPICDUET_BENCH=OFF
  BUILD_COMMAND ${web_build}
  INSTALL_COMMAND ""
  BUILD_ALWAYS TRUE
  USES_TERMINAL_BUILD FALSE)

# playwright-core for the browser tests, as the lock file pins it, in the build tree.
set(PICDUET_NODE_MODULES ${PROJECT_BINARY_DIR}/web-node/node_modules)
add_custom_command(OUTPUT ${PICDUET_NODE_MODULES}/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/web-node
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
          ${PROJECT_BINARY_DIR}/web-node
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/web-node ${PICDUET_NPM} ci --no-audit --no-fund --loglevel=error
  DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
  COMMENT "Installing the browser tests' npm packages (npm ci)"
  VERBATIM)
add_custom_target(web_node ALL DEPENDS ${PICDUET_NODE_MODULES}/.package-lock.json)
