// The client keeps libcurl's handles untyped, so that its header needs no
// libcurl include; its source files see them as libcurl's own types.
#pragma once

#include <curl/curl.h>

inline CURL* easyOf(void* handle) { return static_cast<CURL*>(handle); }
inline CURLM* multiOf(void* handle) { return static_cast<CURLM*>(handle); }

// libcurl's callbacks, typed as it calls them; a friend of the client.
struct CurlCallbacks {
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static size_t read(char* buffer, size_t size, size_t count, void* self);
    static size_t discard(char*, size_t size, size_t count, void*);
    static size_t write(char* data, size_t size, size_t count, void* self);
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t fd);
    static int hostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* self);
};
