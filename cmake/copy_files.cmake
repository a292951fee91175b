# qt_copy_files(<target_dir> <out_target> <file>...): copies the files into <target_dir> at build time,
# again whenever one changes, through the new target <out_target>, which every build makes.
function(qt_copy_files target_dir out_target)
  set(copied "")
  foreach(src ${ARGN})
    get_filename_component(name ${src} NAME)
    set(dst ${target_dir}/${name})
    add_custom_command(OUTPUT ${dst}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${target_dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${dst}
      DEPENDS ${src}
      COMMENT "Copying ${name}"
      VERBATIM)
    list(APPEND copied ${dst})
  endforeach()
  add_custom_target(${out_target} ALL DEPENDS ${copied})
endfunction()
