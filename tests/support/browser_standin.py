#!/usr/bin/env python3
"""Stands in for the system browser in tests (QZN_BROWSER or BROWSER).

Called with one address, as a browser would be: it first asks the sign-in's
return host for its icon, as browsers do, then opens the address and follows
its redirects to the end. It prints nothing and always exits 0.
"""
import sys
import urllib.parse
import urllib.request


def main() -> None:
    if len(sys.argv) < 2:
        return
    address = sys.argv[1]
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(address).query)
    return_to = query.get("openid.return_to", [""])[0]
    if return_to.startswith("http://127.0.0.1:"):
        parts = urllib.parse.urlsplit(return_to)
        try:
            urllib.request.urlopen(f"{parts.scheme}://{parts.netloc}/favicon.ico", timeout=10).read()
        except Exception:
            pass
    try:
        urllib.request.urlopen(address, timeout=30).read()
    except Exception:
        pass


if __name__ == "__main__":
    main()
