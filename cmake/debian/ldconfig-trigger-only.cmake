# Run by cpack once it made the packages (CPACK_POST_BUILD_SCRIPTS), before it copies them out.
# CPack gives a package with a shared library in /usr/lib a postinst and a postrm that call
# ldconfig by hand, and offers no switch to leave them out. The runtime package activates dpkg's
# ldconfig trigger instead (cmake/debian/triggers), which refreshes the loader's cache once per
# dpkg run, as Debian policy asks; lintian warns about the hand-made calls. So a maintainer script
# that does nothing but call ldconfig is taken out of the package again. The package is rebuilt
# from its own unpacked tree, every file owned by root as before.
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_tree "${_deb}.tree")
  file(REMOVE_RECURSE "${_tree}")
  execute_process(COMMAND dpkg-deb -R "${_deb}" "${_tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(_dropped FALSE)
  foreach(_script postinst postrm)
    set(_path "${_tree}/DEBIAN/${_script}")
    if(NOT EXISTS "${_path}")
      continue()
    endif()
    file(STRINGS "${_path}" _lines)
    # What is left once the shell's frame and the ldconfig call are set aside.
    list(FILTER _lines EXCLUDE REGEX "^[ \t]*(#.*|set -e|if .*|then|fi|ldconfig|exit 0)?[ \t]*$")
    file(READ "${_path}" _text)
    if(_lines STREQUAL "" AND _text MATCHES "ldconfig")
      file(REMOVE "${_path}")
      set(_dropped TRUE)
    endif()
  endforeach()
  if(_dropped)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${_tree}" "${_deb}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${_tree}")
endforeach()
