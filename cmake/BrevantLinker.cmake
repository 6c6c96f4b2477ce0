# The linker: lld links the many test executables and the sanitized fuzz
# targets several times faster than the default linker; gold, from binutils,
# serves where lld is missing. Included by the client's build and the fuzz
# targets' own project.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" BREVANT_HAVE_LLD)
if(BREVANT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
else()
    check_linker_flag(CXX "-fuse-ld=gold" BREVANT_HAVE_GOLD)
    if(BREVANT_HAVE_GOLD)
        add_link_options(-fuse-ld=gold)
    endif()
endif()
