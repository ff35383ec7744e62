// The few library functions a freestanding compiler may still call for block copies and fills of
// the program's own data.
#include <stddef.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  void* d = destination;
  asm volatile("rep movsb %%ds:(%%esi), %%es:(%%edi)"
               : "+D"(d), "+S"(source), "+c"(count)
               :
               : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(destination);
  const unsigned char* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  while (count-- > 0) d[count] = s[count];
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}
}
