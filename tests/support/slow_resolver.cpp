// Preloaded into a program under test (LD_PRELOAD): a name lookup of any host under
// "resolves-slowly.test" takes a minute and then fails, as a resolver whose name servers do
// not answer does; every other name goes to the system's resolver. When TELVANE_SLOW_RESOLVER_MARK
// names a file, it is made at the first such lookup, so the test knows the lookup was reached.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && std::strstr(node, ".resolves-slowly.test")) {
        if (const char* mark = std::getenv("TELVANE_SLOW_RESOLVER_MARK")) {
            const int fd = ::open(mark, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        ::sleep(60);
        return EAI_AGAIN;
    }
    return real(node, service, hints, res);
}
