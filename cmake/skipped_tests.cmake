# A test that stands for a group of tests left out at configure time for want
# of Debian packages. It runs nothing and ends skipped; its name says which
# packages bring the group in, so ctest's closing list of the tests that did
# not run names them, and the count of skipped tests counts the group.
#
#   evtmotif_skipped_test(<label> <package>...)
#
# gives the test "<label>: skipped, install <packages> (...)" with the label <label>.
function(evtmotif_skipped_test label)
  list(JOIN ARGN " " packages)
  set(name "${label}: skipped, install ${packages} (scripts/install-dependencies --all)")
  add_test(NAME "${name}" COMMAND ${CMAKE_COMMAND} -E echo "${name}")
  set_tests_properties("${name}" PROPERTIES LABELS ${label} SKIP_REGULAR_EXPRESSION ": skipped, ")
endfunction()
