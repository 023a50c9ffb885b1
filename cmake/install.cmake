# Installs the programs, the library evtmotif with the static libraries
# under it and its public headers, and the package evtmotif for find_package:
#
#   find_package(evtmotif REQUIRED)
#   target_link_libraries(app PRIVATE evtmotif::evtmotif)

include(CMakePackageConfigHelpers)

set(EVTMOTIF_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/evtmotif)

install(TARGETS evtmotif_cli evtmotif_lite evtmotif_catalog evtmotif_report evtmotif_significance RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET evtmotif_mpi)
  install(TARGETS evtmotif_mpi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS evtmotif evtmotif_counting evtmotif_engine_core evtmotif_network evtmotif_encoding evtmotif_output
  evtmotif_catalog_lib evtmotif_significance_lib evtmotif_platform
  EXPORT evtmotifTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The public header and every header of ours that it includes, in their folders.
set(EVTMOTIF_PUBLIC_HEADERS
  api/evtmotif.h
  platform/cpu_count.h
  catalog/graphlet_catalog.h
  counting/count_types.h
  network/event.h
  network/message_sink.h
  network/node_event_lists.h
  network/temporal_network.h
  output/count_result.h
  output/counts_file.h
  output/estimate_result.h
  output/estimates_file.h
  output/gdv_file.h
  output/orbit_list.h
  output/progress_line.h
  output/timeline_file.h
  output/vector_file.h
  significance/code_statistics.h
  significance/random_stream.h
  significance/reference_models.h
  significance/significance.h)
foreach(header IN LISTS EVTMOTIF_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/evtmotif/${folder})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/generated/api/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/evtmotif/api)

install(EXPORT evtmotifTargets NAMESPACE evtmotif:: DESTINATION ${EVTMOTIF_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/evtmotifConfig.cmake.in
  ${PROJECT_BINARY_DIR}/evtmotifConfig.cmake INSTALL_DESTINATION ${EVTMOTIF_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/evtmotifConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/evtmotifConfig.cmake ${PROJECT_BINARY_DIR}/evtmotifConfigVersion.cmake
  DESTINATION ${EVTMOTIF_PACKAGE_DIR})
