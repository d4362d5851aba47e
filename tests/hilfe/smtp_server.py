"""SMTP server on loopback for tests (aiosmtpd).

Usage: smtp_server.py FOLDER MODE [OPTIONS as JSON]
MODE: "starttls" (plain port, STARTTLS required), "implicit" (TLS from the first byte),
"plain" (no STARTTLS offered). FOLDER holds cert.pem and key.pem; the server writes its port to
FOLDER/port and one JSON line per event to FOLDER/protokoll.jsonl:
  {"auth": [user, password]}  a login attempt
  {"mail_from": ..., "rcpt_tos": [...], "data": base64 of the raw message, "tls": bool}
OPTIONS: {"user": ..., "password": ..., "refuse_login": bool, "no_auth": bool,
          "refuse_rcpt": [addresses], "stall_data": bool}
"""
import asyncio
import base64
import json
import os
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder, mode = sys.argv[1], sys.argv[2]
opts = json.loads(sys.argv[3]) if len(sys.argv) > 3 else {}
log_path = os.path.join(folder, "protokoll.jsonl")


def record(entry):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")
        f.flush()


def authenticator(server, session, envelope, mechanism, data):
    if not isinstance(data, LoginPassword):
        return AuthResult(success=False, handled=False)
    user = data.login.decode("utf-8", "replace")
    password = data.password.decode("utf-8", "replace")
    record({"auth": [user, password]})
    ok = (not opts.get("refuse_login") and user == opts.get("user", "vermieter@example.org")
          and password == opts.get("password", "geheim"))
    # handled=False: aiosmtpd answers the refusal itself (535)
    return AuthResult(success=True) if ok else AuthResult(success=False, handled=False)


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if opts.get("no_auth"):
            responses = [r for r in responses if not r.startswith("250-AUTH")]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in opts.get("refuse_rcpt", []):
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if opts.get("stall_data"):
            await asyncio.sleep(3600)
        record({
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": base64.b64encode(envelope.original_content or envelope.content).decode(),
            "tls": mode == "implicit" or server._tls_protocol is not None,
        })
        return "250 Message accepted"


ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem"))


def factory():
    kw = dict(hostname="127.0.0.1")
    if not opts.get("no_auth"):
        kw["authenticator"] = authenticator
        # aiosmtpd does not count implicit TLS as TLS
        kw["auth_require_tls"] = mode == "starttls"
    if mode == "starttls":
        kw.update(tls_context=ctx, require_starttls=True)
    return SMTP(Handler(), **kw)


async def main():
    # the parent as it was before the port file tells it that the server is up: it may end
    # at once after that
    parent = os.getppid()
    # with the protocol named asyncio turns Nagle off, as mail servers do: no reply waits
    # for the client's delayed acknowledgement
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM, socket.IPPROTO_TCP)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, sock=sock,
                                      ssl=ctx if mode == "implicit" else None)
    tmp = os.path.join(folder, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(sock.getsockname()[1]))
    os.rename(tmp, os.path.join(folder, "port"))
    # a test that aborts runs no destructor: the server then ends with it, instead of keeping
    # the test runner's output open

    async def watch_parent():
        while os.getppid() == parent:
            await asyncio.sleep(0.2)
        os._exit(0)

    watcher = asyncio.create_task(watch_parent())
    async with server:
        await server.serve_forever()


asyncio.run(main())
