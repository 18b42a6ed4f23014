# Run by CPack in the Debian package's staging tree, after the install and before the
# archive, for what Debian's packaging helpers would otherwise do:
# - the manual pages and the changelog compressed with gzip -9n, as policy wants them;
#   -n keeps the name and the time out of the header, so the same text gives the same bytes;
# - every directory 0755: they are created with the umask of whoever builds the package,
#   and a restrictive one would make /usr unreadable on the machines it is installed on.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(prefix "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB docs "${prefix}/share/man/man*/*" "${prefix}/share/doc/${CPACK_PACKAGE_NAME}/changelog")
list(FILTER docs EXCLUDE REGEX "\\.gz$")
if(NOT docs)
  message(FATAL_ERROR "deb_staging: no manual page or changelog under ${prefix}")
endif()
foreach(f ${docs})
  execute_process(COMMAND gzip -9nf "${f}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_staging: gzip failed on ${f}: ${status}")
  endif()
endforeach()

file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
set(dirs "${root}")
foreach(e ${entries})
  if(IS_DIRECTORY "${e}")
    list(APPEND dirs "${e}")
  endif()
endforeach()
file(CHMOD ${dirs} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
