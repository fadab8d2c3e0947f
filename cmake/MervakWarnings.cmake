# Warnings are errors in our own code. Qt's headers come in as system includes.
function(mervak_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
  endif()
endfunction()
