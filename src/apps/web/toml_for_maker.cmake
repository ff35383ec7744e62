# cmake -DTOML_DIR=/usr/include/toml++ -DOUTPUT=DIR/toml++ -P toml_for_maker.cmake
# Copies Debian's toml++ for the page's maker with one change: a number with a fraction is read
# with strtod rather than through a string stream. libc++ has no from_chars for it, and the
# stream would bring all of libc++'s locale machinery into the module (about 80 KB). The value
# is the stream's as libstdc++ (retrace-make's) reads it: refused when it overflows, kept when it
# underflows (libc++'s stream would refuse that too).
# Files already there and unchanged keep their times, so a new configure rebuilds nothing.
# A build folder of an earlier layout holds a link to the system's headers at this name: never
# written through (that would change the system's copy), it makes room for the folder.
if(IS_SYMLINK ${OUTPUT})
  file(REMOVE ${OUTPUT})
endif()
file(COPY ${TOML_DIR}/ DESTINATION ${OUTPUT} PATTERN parser.inl EXCLUDE)
set(parser ${OUTPUT}/impl/parser.inl)
file(READ ${TOML_DIR}/impl/parser.inl text)
set(stream_read [=[
				std::stringstream ss;
				ss.imbue(std::locale::classic());
				ss.write(chars, static_cast<std::streamsize>(length));
				if ((ss >> result))
					return result * sign;]=])
set(strtod_read [=[
				const std::string digits(chars, length);
				char* end = nullptr;
				result = std::strtod(digits.c_str(), &end);
				if (end == digits.c_str() + digits.size() && result != std::numeric_limits<double>::infinity())
					return result * sign;]=])
string(FIND "${text}" "${stream_read}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TOML_DIR}/impl/parser.inl: its stream read of a float is not there")
endif()
string(REPLACE "${stream_read}" "${strtod_read}" text "${text}")
string(REPLACE "#include <istream>" "#include <istream>\n#include <cstdlib>" text "${text}")
file(WRITE ${parser}.new "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${parser}.new ${parser}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${parser}.new)
