# Runs one start-up script twice and compares every picture and the logs byte for byte.
file(REMOVE_RECURSE ${WORK})
foreach(run a b)
  file(MAKE_DIRECTORY ${WORK}/${run})
  execute_process(
    COMMAND ${CAPTURE} --size 1024x700 --page horsLigne@1000 --page pret@8000
            --at 1450:${WORK}/${run}/intro.png --at 3500:${WORK}/${run}/offline.png
            --at 7050:${WORK}/${run}/retry.png --at 12000:${WORK}/${run}/site.png
            --log ${WORK}/${run}/channel.log
    RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "capture failed with ${code}")
  endif()
endforeach()
foreach(file intro.png offline.png retry.png site.png channel.log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${file} ${WORK}/b/${file} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${file} differs between two runs")
  endif()
endforeach()
file(READ ${WORK}/a/channel.log log)
foreach(expected "ui->host quenlore/fenetre demarrer" "host->ui quenlore/fenetre etat {\"evenement\": \"horsLigne\"}"
                 "ui->host quenlore/fenetre recharger" "ui->host quenlore/fenetre afficherSite true")
  string(FIND "${log}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the log lacks: ${expected}\n${log}")
  endif()
endforeach()
