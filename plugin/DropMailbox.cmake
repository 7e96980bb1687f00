# The toolkit's LV2 generator always names the maker's e-mail address, and with none set it writes an empty
# one, which hosts then show as the description file's own address. The maker has no address: the line goes.
# Argument: TTL, the generated description file.
file(READ "${TTL}" text)
string(REGEX REPLACE "[ \t]*foaf:mbox <[^>]*> ;\n" "" text "${text}")
file(WRITE "${TTL}" "${text}")
