# SPDX-License-Identifier: GPL-3.0-or-later
"""Python's standard xmlrpc.client, an independent peer, against a real Sectorgate on a card
image: dateTime, multicall with a fault inside, base64 round trips, int and decimal-string
sector numbers, and HTTP 401 without the key, with a wrong key, for a bare GET, for a
replayed request and for one whose body was changed. The key never travels: a small transport
class, written from the protocol's description, opens a session, authenticates each request
whole and checks each answer's proof.

Usage: python_peer_test.py SECTORGATE CUEBENCH-CARD
"""
import hashlib
import hmac
import http.client
import os
import re
import secrets
import subprocess
import sys
import tempfile
import time
import unittest
import xmlrpc.client

SECTORGATE, CARD_TOOL = sys.argv[1], sys.argv[2]
PARTITION_START = 131072
SECTOR = 512


def sha256(text):
    return hashlib.sha256(text.encode()).hexdigest()


def mac(key, *fields):
    return hmac.new(key, "\n".join(fields).encode(), hashlib.sha256)


class SessionTransport(xmlrpc.client.Transport):
    """The broker's authentication, written from its description: a session opened with a MAC
    under the key, then every request with the session, a rising counter and its MAC over the
    method, the path and the body's hash; every answer checked against its proof."""

    def __init__(self, key):
        super().__init__()
        self.key = key.encode()
        self.session = self.session_key = None
        self.count = 0
        self.last_request = None

    def post(self, host, handler, body, headers):
        connection = self.make_connection(host)
        try:
            connection.request("POST", handler, body, dict(headers, **{"Content-Type": "text/xml"}))
            response = connection.getresponse()
            return response, response.read()
        except (ConnectionError, http.client.HTTPException):
            self.close()  # the broker closed the kept connection: a new one
            raise

    def open(self, host, handler):
        nonce = secrets.token_hex(32)
        opening = mac(self.key, "open", nonce, "POST", handler, sha256("")).hexdigest()
        response, body = self.post(host, handler, b"", {"X-Sectorgate-Open": nonce,
                                                        "X-Sectorgate-Mac": opening})
        session = response.getheader("X-Sectorgate-Session", "")
        if response.status != 200:
            raise xmlrpc.client.ProtocolError(host + handler, response.status, response.reason,
                                              response.msg)
        session_key = mac(self.key, "session", nonce, session).digest()
        self.check(host + handler, session_key, opening, response, body)
        self.session, self.session_key, self.count = session, session_key, 0

    @staticmethod
    def check(where, session_key, request_mac, response, body):
        proof = hmac.new(session_key, ("answer\n%s\n%d\n" % (request_mac, response.status))
                         .encode() + body, hashlib.sha256).hexdigest()
        if not hmac.compare_digest(proof, response.getheader("X-Sectorgate-Proof", "")):
            raise xmlrpc.client.ProtocolError(where, 502, "no proof of the key", response.msg)

    def request(self, host, handler, request_body, verbose=False):
        for attempt in range(2):
            if self.session is None:
                self.open(host, handler)
            self.count += 1
            request_mac = mac(self.session_key, "request", self.session, str(self.count), "POST",
                              handler, hashlib.sha256(request_body).hexdigest()).hexdigest()
            headers = {"X-Sectorgate-Session": self.session,
                       "X-Sectorgate-Counter": str(self.count),
                       "X-Sectorgate-Mac": request_mac}
            response, body = self.post(host, handler, request_body, headers)
            self.last_request = (handler, request_body, headers)
            if (response.status == 401 and attempt == 0 and
                    response.getheader("X-Sectorgate-Refusal") == "session"):
                self.session = None  # the broker no longer knows it: a new one, once
                continue
            if response.status != 200:
                raise xmlrpc.client.ProtocolError(host + handler, response.status,
                                                  response.reason, response.msg)
            self.check(host + handler, self.session_key, request_mac, response, body)
            parser, unmarshaller = self.getparser()
            parser.feed(body)
            parser.close()
            return unmarshaller.close()


class PythonPeer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.image = os.path.join(cls.folder.name, "card.img")
        subprocess.run([CARD_TOOL, "create", cls.image, "--size", str(256 << 20),
                        "--presets", "2"], check=True, stdout=subprocess.DEVNULL)
        cls.key = secrets.token_hex(32)
        cls.key_file = os.path.join(cls.folder.name, "broker.key")
        fd = os.open(cls.key_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, (cls.key + "\n").encode())
        os.close(fd)
        env = dict(os.environ, CUEBENCH_CARD_IMAGES=cls.image)
        cls.broker = subprocess.Popen([SECTORGATE, cls.key_file], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        cls.proxy = cls.connect(cls.key)
        for _ in range(100):
            try:
                cls.proxy.currentTime.getCurrentTime()
                break
            except (ConnectionError, OSError):
                time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.proxy.closeDisk()
        finally:
            _, errors = cls.broker.communicate(timeout=5)
            cls.log = errors.decode()
            cls.folder.cleanup()
        assert cls.key not in cls.log, "the request log never shows the key"

    @staticmethod
    def connect(key):
        return xmlrpc.client.ServerProxy("http://127.0.0.1:18419/RPC2",
                                         transport=SessionTransport(key))

    def image_bytes(self, sector, count):
        with open(self.image, "rb") as f:
            f.seek(sector * SECTOR)
            return f.read(count * SECTOR)

    def image_hash(self):
        with open(self.image, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def test_current_time_is_a_datetime(self):
        now = self.proxy.currentTime.getCurrentTime()
        self.assertIsInstance(now, xmlrpc.client.DateTime)
        self.assertRegex(now.value, r"^\d{8}T\d\d:\d\d:\d\d$")

    def test_multicall_of_mixed_calls_with_one_fault(self):
        calls = xmlrpc.client.MultiCall(self.proxy)
        calls.getSize()
        calls.noSuchMethod()
        calls.readData(PARTITION_START, 1)
        calls.currentTime.getCurrentTime()
        results = calls().results
        self.assertEqual(results[0], [str(256 << 20)])
        self.assertEqual(results[1]["faultCode"], 1)
        self.assertIn("noSuchMethod", results[1]["faultString"])
        self.assertEqual(results[2][0].data, self.image_bytes(PARTITION_START, 1))
        self.assertIsInstance(results[3][0], xmlrpc.client.DateTime)

    def test_base64_round_trips_with_int_and_decimal_sectors(self):
        self.assertTrue(self.proxy.setSafeToWrite(True))
        data = bytes(range(256)) * 4
        for first in (PARTITION_START + 3000, str(PARTITION_START + 3002)):
            self.assertTrue(self.proxy.writeData(first, xmlrpc.client.Binary(data)))
            self.assertTrue(self.proxy.flush())
            self.assertEqual(self.proxy.readData(first, 2).data, data)
            self.assertEqual(self.proxy.readData(str(first), "2").data, data)
            self.assertEqual(self.image_bytes(int(first), 2), data)

    def test_without_the_key_nothing_is_read_or_written(self):
        before = self.image_hash()
        for proxy in (xmlrpc.client.ServerProxy("http://127.0.0.1:18419/RPC2"),
                      xmlrpc.client.ServerProxy(
                          "http://cuebench:%s@127.0.0.1:18419/RPC2" % self.key),  # Basic
                      self.connect(secrets.token_hex(32))):
            for call in (lambda: proxy.readData(PARTITION_START, 1),
                         lambda: proxy.writeData(str(PARTITION_START),
                                                 xmlrpc.client.Binary(b"\0" * SECTOR)),
                         lambda: proxy.kill()):
                with self.assertRaises(xmlrpc.client.ProtocolError) as refused:
                    call()
                self.assertEqual(refused.exception.errcode, 401)
        connection = http.client.HTTPConnection("127.0.0.1", 18419)
        connection.request("GET", "/RPC2")
        self.assertEqual(connection.getresponse().status, 401)
        connection.close()
        self.assertEqual(self.image_hash(), before)
        self.assertEqual(self.proxy.getSize(), str(256 << 20), "still serving")

    def test_a_recorded_or_changed_request_is_not_accepted(self):
        transport = SessionTransport(self.key)
        self.addCleanup(transport.close)
        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:18419/RPC2", transport=transport)
        self.assertTrue(proxy.setSafeToWrite(True))
        handler, body, headers = transport.last_request
        changed = dict(headers, **{"X-Sectorgate-Counter": str(transport.count + 1)})
        for sent_body, sent_headers in ((body, headers), (body.replace(b"1", b"0"), changed)):
            connection = http.client.HTTPConnection("127.0.0.1", 18419)
            connection.request("POST", handler, sent_body, sent_headers)
            self.assertEqual(connection.getresponse().status, 401)
            connection.close()
        self.assertTrue(proxy.setSafeToWrite(True), "the session goes on")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
