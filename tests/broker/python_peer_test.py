# SPDX-License-Identifier: GPL-3.0-or-later
"""Python's standard xmlrpc.client, an independent peer, against a real Sectorgate on a card
image: dateTime, multicall with a fault inside, base64 round trips, int and decimal-string
sector numbers, and HTTP 401 without the key, with a wrong key, for a bare GET and for a
replayed request. The key travels as HTTP Digest authentication (SHA-256) and the broker
proves it in turn: a small transport class does both.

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


class DigestTransport(xmlrpc.client.Transport):
    """HTTP Digest authentication with SHA-256 (RFC 7616) on a kept connection, and the check
    of the broker's proof: the HMAC-SHA256 under the key of a fresh challenge and the body."""

    def __init__(self, user, key):
        super().__init__()
        self.user, self.key = user, key
        self.fields, self.count = None, 0
        self.last_request = None

    def authorization(self, uri):
        self.count += 1
        realm, nonce = self.fields["realm"], self.fields["nonce"]
        cnonce, nc = secrets.token_hex(16), "%08x" % self.count
        answer = sha256(":".join([sha256("%s:%s:%s" % (self.user, realm, self.key)), nonce, nc,
                                  cnonce, "auth", sha256("POST:" + uri)]))
        return ('Digest username="%s", realm="%s", nonce="%s", uri="%s", algorithm=SHA-256, '
                'response="%s", opaque="%s", qop=auth, nc=%s, cnonce="%s"'
                % (self.user, realm, nonce, uri, answer, self.fields["opaque"], nc, cnonce))

    def request(self, host, handler, request_body, verbose=False):
        failure = xmlrpc.client.ProtocolError(host + handler, 401, "Unauthorized", {})
        for _ in range(3):
            connection = self.make_connection(host)
            challenge = secrets.token_hex(32)
            headers = {"Content-Type": "text/xml", "X-Sectorgate-Challenge": challenge}
            if self.fields:
                headers["Authorization"] = self.authorization(handler)
            try:
                connection.request("POST", handler, request_body, headers)
                response = connection.getresponse()
                body = response.read()
            except (ConnectionError, http.client.HTTPException) as error:
                self.close()  # the broker closed the kept connection: a new one
                failure = error
                continue
            self.last_request = (handler, request_body, headers)
            if response.status == 401:
                offer = response.getheader("WWW-Authenticate", "")
                self.fields = {name: quoted or bare for name, quoted, bare in
                               re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]*))', offer)}
                self.count = 0
                failure = xmlrpc.client.ProtocolError(host + handler, 401, "Unauthorized", {})
                continue
            if response.status != 200:
                raise xmlrpc.client.ProtocolError(host + handler, response.status,
                                                  response.reason, response.msg)
            expected = hmac.new(self.key.encode(), challenge.encode() + body,
                                hashlib.sha256).hexdigest()
            if not hmac.compare_digest(expected, response.getheader("X-Sectorgate-Proof", "")):
                raise xmlrpc.client.ProtocolError(host + handler, 502, "no proof of the key",
                                                  response.msg)
            parser, unmarshaller = self.getparser()
            parser.feed(body)
            parser.close()
            return unmarshaller.close()
        raise failure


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
        cls.proxy = cls.connect("cuebench", cls.key)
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
    def connect(user, password):
        return xmlrpc.client.ServerProxy("http://127.0.0.1:18419/RPC2",
                                         transport=DigestTransport(user, password))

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
                      self.connect("cuebench", secrets.token_hex(32)),
                      self.connect("someone", self.key)):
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

    def test_a_recorded_request_is_not_accepted_again(self):
        transport = DigestTransport("cuebench", self.key)
        self.addCleanup(transport.close)
        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:18419/RPC2", transport=transport)
        self.assertTrue(proxy.setSafeToWrite(True))
        handler, body, headers = transport.last_request
        connection = http.client.HTTPConnection("127.0.0.1", 18419)
        connection.request("POST", handler, body, headers)
        self.assertEqual(connection.getresponse().status, 401)
        connection.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
