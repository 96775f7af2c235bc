# Installation on Linux desktops: the program, its desktop entry, the icons in
# the hicolor theme, and the registration of the program as the handler of the
# brevlon: URL scheme. `cmake --install <build> [--prefix <dir>]` installs;
# the target `uninstall` (or `cmake -P <build>/cmake_uninstall.cmake`) removes
# what the last install put down and the scheme association.
include(GNUInstallDirs)

set(BREVALON_DESKTOP_ID brevalon-desktop.desktop)
set(BREVALON_URL_MIME x-scheme-handler/brevlon)

install(TARGETS brevalon-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Icons: hicolor size folders named by the theme spec, one name for all sizes.
set(_icons ${CMAKE_SOURCE_DIR}/icons)
foreach(size 16 24 48 64 256 512)
  install(FILES ${_icons}/hicolor-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME brevalon-desktop.png)
endforeach()
install(FILES ${_icons}/32x32.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME brevalon-desktop.png)
install(FILES ${_icons}/128x128.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps RENAME brevalon-desktop.png)
install(FILES ${_icons}/128x128@2x.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128@2/apps RENAME brevalon-desktop.png)
install(FILES ${_icons}/logo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME brevalon-desktop.svg)

# The desktop entry is written at install time: the prefix may be given then,
# and Exec names the installed program by its full path so that a prefix whose
# bin folder is not on PATH (~/.local, a test prefix) still starts it.
set(BREVALON_DESKTOP_TEMPLATE ${CMAKE_SOURCE_DIR}/packaging/brevalon-desktop.desktop)
set(BREVALON_DESKTOP_STAGED ${CMAKE_BINARY_DIR}/packaging/${BREVALON_DESKTOP_ID})
string(CONFIGURE [[
set(_bin "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/brevalon-desktop")
if(IS_ABSOLUTE "@CMAKE_INSTALL_BINDIR@")
  set(_bin "@CMAKE_INSTALL_BINDIR@/brevalon-desktop")
endif()
# Quoted per the desktop entry spec when the path holds anything but plain characters.
if(NOT _bin MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _bin "${_bin}")
  set(_bin "\"${_bin}\"")
  string(REPLACE "\\" "\\\\" _bin "${_bin}")
endif()
file(READ "@BREVALON_DESKTOP_TEMPLATE@" _entry)
string(REPLACE "\nExec=brevalon-desktop " "\nExec=${_bin} " _entry "${_entry}")
file(WRITE "@BREVALON_DESKTOP_STAGED@" "${_entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/applications" TYPE FILE
     FILES "@BREVALON_DESKTOP_STAGED@")

# Registration: only for a real install, not when staging a package (DESTDIR),
# whose own install scripts do it on the target system.
set(_apps "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/applications")
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(_udd update-desktop-database)
  if(_udd)
    execute_process(COMMAND "${_udd}" -q "${_apps}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(WARNING "update-desktop-database ${_apps} failed (${_rc})")
    endif()
  endif()
  find_program(_xdg_mime xdg-mime)
  if(_xdg_mime)
    execute_process(COMMAND "${_xdg_mime}" default @BREVALON_DESKTOP_ID@ @BREVALON_URL_MIME@ RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      message(STATUS "Registered @BREVALON_DESKTOP_ID@ as the handler of brevlon: URLs for this user")
    else()
      message(WARNING "xdg-mime could not register @BREVALON_DESKTOP_ID@ for @BREVALON_URL_MIME@ (${_rc})")
    endif()
  else()
    message(WARNING "xdg-mime not found (package xdg-utils): brevlon: URLs will not open the program")
  endif()
  # The desktop finds entries only under XDG_DATA_HOME and XDG_DATA_DIRS.
  set(_data_home "$ENV{XDG_DATA_HOME}")
  if(_data_home STREQUAL "")
    set(_data_home "$ENV{HOME}/.local/share")
  endif()
  set(_data_dirs "$ENV{XDG_DATA_DIRS}")
  if(_data_dirs STREQUAL "")
    set(_data_dirs "/usr/local/share:/usr/share")
  endif()
  string(REPLACE ":" ";" _search "${_data_home}:${_data_dirs}")
  set(_found FALSE)
  foreach(_dir IN LISTS _search)
    if(_dir STREQUAL "")
      continue()
    endif()
    file(REAL_PATH "${_dir}/applications" _a)
    file(REAL_PATH "${_apps}" _b)
    if(_a STREQUAL _b)
      set(_found TRUE)
    endif()
  endforeach()
  if(NOT _found)
    message(WARNING "${_apps} is not searched for desktop entries (XDG_DATA_HOME, XDG_DATA_DIRS): "
                    "brevlon: URLs will not open the program until it is")
  endif()
endif()
]] _register @ONLY)
install(CODE "${_register}")

configure_file(${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake.in ${CMAKE_BINARY_DIR}/cmake_uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/cmake_uninstall.cmake
                  COMMENT "Removing the installed files and the brevlon: URL association")
