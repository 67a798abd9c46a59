# Lays the generated library, project template and guide from PRISTINE into the
# program folder PROGRAM. A file is replaced only when it is missing or still holds
# what this script laid there last time (its checksum is kept under RECORD); a file
# changed since, by the program or by hand, is kept and said so.
#   cmake -DPRISTINE=… -DPROGRAM=… -DRECORD=… -P LayProgramFiles.cmake
foreach(required PRISTINE PROGRAM RECORD)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "LayProgramFiles.cmake needs -D${required}=…")
    endif()
endforeach()

file(MAKE_DIRECTORY ${PROGRAM}/Data ${PROGRAM}/SYS ${PROGRAM}/Source)
foreach(name Data/JDInfo.qdf Data/JDTemplet.qdf Source/技术交底内容.pdf)
    set(fresh ${PRISTINE}/${name})
    set(placed ${PROGRAM}/${name})
    set(record ${RECORD}/${name}.sha256)
    file(SHA256 ${fresh} fresh_sum)
    set(lay TRUE)
    if(EXISTS ${placed})
        file(SHA256 ${placed} placed_sum)
        set(laid_sum "")
        if(EXISTS ${record})
            file(READ ${record} laid_sum)
        endif()
        if(placed_sum STREQUAL fresh_sum)
            set(lay FALSE)
        elseif(NOT placed_sum STREQUAL laid_sum)
            message(STATUS "Keeping ${placed}: it was changed after the build laid it there. "
                           "The newly generated one is ${fresh}.")
            continue()
        endif()
    endif()
    if(lay)
        # Copied beside, then renamed: never a half-written file under the real name.
        file(COPY_FILE ${fresh} ${placed}.part)
        file(RENAME ${placed}.part ${placed})
        message(STATUS "Laid ${placed}")
    endif()
    file(WRITE ${record} "${fresh_sum}")
endforeach()
