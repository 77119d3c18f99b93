#!/usr/bin/env python3
"""Writes the golden ESC/POS streams of the intake receipt tests.

Kept apart from the C++ encoder on purpose: the bytes here are spelled out row by row from
the receipt layout, so the tests compare the encoder with an independent description.
Run from this folder: python3 make_goldens.py
"""

ESC, FS, GS, LF = 0x1B, 0x1C, 0x1D, 0x0A

DEFAULT = dict(centred=False, bold=False, fontb=False, height=1)


class Stream:
    def __init__(self):
        self.out = bytearray([ESC, ord('@')])
        self.style = dict(DEFAULT)

    def line(self, text, **style):
        want = dict(DEFAULT)
        want.update(style)
        self.out += bytes([ESC, ord('$'), 0, 0])
        if want['centred'] != self.style['centred']:
            self.out += bytes([ESC, ord('a'), 49 if want['centred'] else 48])
        if want['bold'] != self.style['bold']:
            self.out += bytes([ESC, ord('E'), 1 if want['bold'] else 0])
        if want['fontb'] != self.style['fontb']:
            self.out += bytes([ESC, ord('M'), 1 if want['fontb'] else 0])
        if want['height'] != self.style['height']:
            self.out += bytes([GS, ord('!'), want['height'] - 1])
        self.style = want
        self.out += bytes([FS, ord('.')]) + text.encode('latin-1') + bytes([LF])

    def qr(self, text):
        data = text.encode('latin-1')
        if not self.style['centred']:
            self.out += bytes([ESC, ord('a'), 49])
            self.style['centred'] = True
        self.out += bytes([FS, ord('.')])
        self.out += bytes([GS, 0x28, 0x6B, 3, 0, 49, 67, 4])
        self.out += bytes([GS, 0x28, 0x6B, 3, 0, 49, 69, 48])
        n = len(data) + 3
        self.out += bytes([GS, 0x28, 0x6B, n & 0xFF, n >> 8, 49, 80, 48]) + data
        self.out += bytes([GS, 0x28, 0x6B, 3, 0, 49, 81, 48])

    def finish(self):
        self.out += bytes([ESC, ord('d'), 2]) + bytes([LF] * 5) + bytes([GS, ord('V'), 48])
        return bytes(self.out)


def receipt(width_chars, doc):
    s = Stream()
    s.line('KAVENDU TRACEABILITY', centred=True, bold=True)
    s.line('HARVEST INTAKE RECEIPT', centred=True, bold=True, height=2)
    s.line('-' * width_chars)
    s.line('Date: ' + doc['date'])
    s.line('Batch: ' + doc['batch'], bold=True)
    if doc.get('facility'):
        s.line('Facility: ' + doc['facility'])
    s.line('--- PRODUCER ---', bold=True)
    s.line('Farmer: ' + doc['farmer'])
    if doc.get('phone'):
        s.line('Member: ' + doc['phone'])
    s.line('Plot: ' + doc['plot'])
    s.line('--- DELIVERY ---', bold=True)
    s.line('Commodity: ' + doc['commodity'])
    if doc.get('form'):
        s.line('Form: ' + doc['form'])
    s.line('Variety: ' + doc['variety'])
    if doc.get('grade'):
        s.line('Grade: ' + doc['grade'])
    s.line('Net weight: ' + doc['weight'] + ' kg', bold=True, height=2)
    s.line('Bags: ' + doc['bags'] + ' (' + doc['bagtype'] + ')')
    s.line('Storage: ' + doc['storage'])
    if doc.get('measure'):
        s.line(doc['measure'])
    if doc.get('lot'):
        s.line('Lot: ' + doc['lot'])
    if doc.get('footer'):
        s.line(doc['footer'])
    s.line('-' * width_chars)
    s.line('Scan for traceability', centred=True)
    if doc.get('qr'):
        s.qr(doc['qr'])
    s.line(doc.get('qr', ''), centred=True, fontb=True)
    return s.finish()


TEST_RECEIPT = dict(
    date='2025-03-04 09:05', batch='TEST-RECEIPT', facility='Test Facility', farmer='Test Farmer',
    phone='+254700000000', plot='Demo Plot', commodity='Coffee', form='coffee_cherry', variety='SL28',
    grade='CH_A', weight='125.50', bags='3', bagtype='Standard Sisal (50 kg)', storage='WH-A',
    measure='Moisture: 12.5%', lot='LOT-DEMO', footer='Payment pending online settlement.',
    qr='KV1:H:test-print-token')

# Every optional field left out (or blank); the labels of the fields that always print stay.
BARE = dict(date='2025-03-04 09:05', batch='new batch', farmer='Farmer', plot='', commodity='',
            variety='', weight='0.00', bags='0', bagtype='', storage='')

if __name__ == '__main__':
    open('test_receipt_58mm.bin', 'wb').write(receipt(32, TEST_RECEIPT))
    open('test_receipt_80mm.bin', 'wb').write(receipt(48, TEST_RECEIPT))
    open('receipt_without_optional_fields_80mm.bin', 'wb').write(receipt(48, BARE))
