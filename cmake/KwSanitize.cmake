# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build; any
# finding aborts the process so that the test fails.
if(KW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, which cannot be combined with AddressSanitizer; any report
# fails the test.
if(KW_THREAD_SANITIZE)
  if(KW_SANITIZE)
    message(FATAL_ERROR "KW_THREAD_SANITIZE and KW_SANITIZE need builds of their own")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
