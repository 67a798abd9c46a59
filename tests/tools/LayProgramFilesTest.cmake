# The build lays the generated library into the program folder without clobbering a
# changed one: runs tools/LayProgramFiles.cmake (SCRIPT) through its cases in a
# scratch folder (WORK).
#   cmake -DSCRIPT=… -DWORK=… -P LayProgramFilesTest.cmake
set(pristine ${WORK}/pristine)
set(program ${WORK}/bin)
set(record ${WORK}/laid)
file(REMOVE_RECURSE ${WORK})

function(generate version)
    file(WRITE ${pristine}/Data/JDInfo.qdf "library ${version}")
    file(WRITE ${pristine}/Data/JDTemplet.qdf "template ${version}")
    file(WRITE ${pristine}/Source/技术交底内容.pdf "guide ${version}")
endfunction()

function(lay)
    execute_process(COMMAND ${CMAKE_COMMAND} -DPRISTINE=${pristine} -DPROGRAM=${program} -DRECORD=${record}
                            -P ${SCRIPT} RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "LayProgramFiles.cmake failed: ${status}")
    endif()
endfunction()

function(expect name content why)
    file(READ ${program}/${name} actual)
    if(NOT actual STREQUAL content)
        message(FATAL_ERROR "${why}: ${name} holds \"${actual}\", expected \"${content}\"")
    endif()
endfunction()

# Nothing there yet: everything is laid.
generate(1)
lay()
expect(Data/JDInfo.qdf "library 1" "first build")
expect(Source/技术交底内容.pdf "guide 1" "first build")
if(NOT IS_DIRECTORY ${program}/SYS)
    message(FATAL_ERROR "first build: no SYS folder")
endif()

# Regenerated, nothing changed by hand: the new files replace the old.
generate(2)
lay()
expect(Data/JDInfo.qdf "library 2" "unchanged library after regeneration")
expect(Data/JDTemplet.qdf "template 2" "unchanged template after regeneration")

# The user edits the library, then the sources change: the edits stay, the rest moves on.
file(WRITE ${program}/Data/JDInfo.qdf "library 2 with the user's materials")
generate(3)
lay()
expect(Data/JDInfo.qdf "library 2 with the user's materials" "changed library after regeneration")
expect(Data/JDTemplet.qdf "template 3" "unchanged template beside a changed library")
# ... and on every later build too.
lay()
expect(Data/JDInfo.qdf "library 2 with the user's materials" "changed library on a later build")

# A deleted file comes back on the next build.
file(REMOVE ${program}/Source/技术交底内容.pdf)
lay()
expect(Source/技术交底内容.pdf "guide 3" "deleted guide")
file(GLOB leftovers ${program}/Data/*.part ${program}/Source/*.part)
if(leftovers)
    message(FATAL_ERROR "partial copies left: ${leftovers}")
endif()
