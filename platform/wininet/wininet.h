#pragma once
// The WinINet calls the engine's HTTP client makes: a session, a URL opened with a GET,
// its body read in pieces, and the status of the reply.
#include "platform/win32/winTypes.h"

typedef LPVOID HINTERNET;
typedef WORD INTERNET_PORT;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;

constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000;
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_HYPERLINK = 0x00000400;

constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;

constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Only synchronous sessions exist here: INTERNET_FLAG_ASYNC is refused with a null handle.
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);

// Sends the GET (http or https, redirects followed) and returns once the reply's body has
// begun or the reply is complete. Null when no reply came: no connection, a failed certificate
// check, a time-out, too many redirects. A reply of any status gives a handle; its status is
// read with HttpQueryInfoA. headersLength is the length of headers, or (DWORD)-1 when it ends
// in a zero byte.
HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context);

// Copies up to toRead bytes of the body, blocking until that many have come or the body ends.
// TRUE with 0 bytes read is the end of a complete body. FALSE once the bytes that did arrive
// are handed out, when the transfer broke off: the connection closed before Content-Length
// bytes or before the last chunk, a time-out, a network error.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD bytesRead);

// The final reply's status after redirects, or the length its header gives for the body
// (FALSE when it gives none, or one beyond a DWORD); with HTTP_QUERY_FLAG_NUMBER as a DWORD,
// else as decimal text ending in a zero byte (bufferLength then gets the text length, or the
// size needed when the buffer is too small and FALSE is returned).
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);

// A connection handle naming a server; no request is sent through it.
HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port, LPCSTR userName,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);

// Closes any handle of this file; FALSE for a null handle or one that is not open. Closing a
// session cancels what its requests still wait for, also on other threads: InternetOpenUrlA
// returns null and InternetReadFile fails once the bytes that had arrived are handed out. Those
// request handles stay open until their owner closes them.
BOOL InternetCloseHandle(HINTERNET handle);

// The schemes a request to `url` may be redirected to: an https address only ever to https,
// so that a redirect cannot take a verified request to plain http; anything else to both.
const char* RedirectSchemesFor(LPCSTR url);
