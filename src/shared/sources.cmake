# shared/constants, shared/widgets, shared/utils, shared/pages
