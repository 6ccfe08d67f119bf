#!/usr/bin/env python3
"""make_skin.py OUT.zip - a stand-in install skin for the UI benchmark: the shipped skin's files,
sizes and DPI variants, with generated pictures (gradients with a little noise, so they compress
like drawn art) and a layout of the shipped shape."""
import io
import random
import struct
import sys
import zipfile
import zlib

PERCENTS = (100, 125, 150, 175, 200)
PNGS = {"BkViewInit": (600, 460), "InstallBk0": (600, 460), "InstallBk1": (600, 460), "InstallBk2": (600, 460),
        "BkViewComplete": (600, 460), "BtnInstall": (1040, 46), "BkPath": (1000, 34), "logo": (16, 16)}
SVGS = {"CheckLicence": (84, 14), "BtnSelectPath": (152, 34), "ProgressBk": (460, 16),
        "ProgressFore": (262, 16), "BtnMin": (24, 24), "BtnClose": (24, 24), "EditPathBk": (1696, 34)}


def png(width, height, seed):
    rnd = random.Random(seed)
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        n = 0
        for x in range(width):
            if x % 16 == 0:
                n = rnd.randrange(3)
            row += bytes((40 + x * 160 // width + n, 90 + y * 120 // height + n, 200 - x * 80 // width, 255))
        rows.append(bytes(row))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def svg(width, height):
    cells = "".join('<rect x="%d" y="1" width="%d" height="%d" rx="3" fill="#%02x%02x%02x" stroke="#333" '
                    'stroke-width="1"/>' % (x, max(height - 2, 1), max(height - 2, 1), 60 + x % 150, 120, 200)
                    for x in range(1, width - height, max(height, 1)))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            '<defs><linearGradient id="g"><stop offset="0" stop-color="#5ad"/><stop offset="1" stop-color="#8ef"/>'
            '</linearGradient></defs><rect width="%d" height="%d" rx="4" fill="url(#g)"/>%s'
            '<circle cx="%d" cy="%d" r="%d" fill="#fff" opacity="0.5"/></svg>'
            % (width, height, width, height, width, height, cells, width // 2, height // 2, height // 3)).encode()


FONTS = [(0, 12, "", "default=\"true\""), (1, 14, "", ""), (2, 16, "", ""), (3, 22, "", ""), (4, 12, "bold", ""),
         (5, 14, "bold", ""), (6, 16, "bold", ""), (7, 18, "", ""), (8, 15, "", ""), (9, 10, "", ""),
         (10, 18, "bold", ""), (11, 24, "bold", ""), (14, 14, "underline", ""), (15, 20, "", ""),
         (16, 20, "bold", ""), (17, 12, "underline", ""), (18, 26, "", ""), (1000, 14, "", "shared=\"true\""),
         (1001, 12, "", "shared=\"true\"")]


def font_xml():
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Window>"]
    for fid, size, style, extra in FONTS:
        flag = ' %s="true"' % style if style else ""
        lines.append('  <Font id="%d" name="微软雅黑" size="%d"%s %s/>' % (fid, size, flag, extra))
    lines.append("</Window>")
    return "\n".join(lines).encode("utf-8")


def check_images(n):
    states = ("normalimage", "hotimage", "pushedimage", "selectedimage", "selectedhotimage", "selectedpushedimage")
    return " ".join("%s=\"file='Image/CheckLicence.svg' source='%d,0,%d,14' source125='%d,0,%d,18' "
                    "source175='%d,0,%d,25' dest='0,1,14,15'\"" % (s, i * 14, i * 14 + 14, i * 18, i * 18 + 18,
                                                                    i * 25, i * 25 + 25) for i, s in enumerate(states))


def layout_xml():
    btn = " ".join("%s=\"file='Image/BtnInstall.png' source='%d,0,%d,46'\"" % (s, i * 260, i * 260 + 260)
                   for i, s in enumerate(("normalimage", "hotimage", "pushedimage", "disabledimage")))
    return ("""<?xml version="1.0" encoding="utf-8"?>
<Window size="600,460" mininfo="600,460" caption="0,0,0,66" sizebox="0,0,0,0" sizeboxinset="0,0,0,0" bktrans="true"
 showshadow="true" autodpi="true" gdiplustext="true" textrenderinghint="5" normaltab="false"
 KillFocusSendButtonUp="false" tooltipbkcolor="#FFFFFFFF" tooltiptextcolor="#FF8B8989" outlinetext="true">
  <Include source="font.xml" />
  <Container DPIInset="false">
    <TabLayout name="TabMain">
      <VerticalLayout name="VertInitView" bkimage="Image/BkViewInit.png">
        <HorizontalLayout padding="345,85,0,0" height="30">
          <Label width="80" height="28" horzpaddingcenter="true" visible="false" bkimage="Image/none.png" />
        </HorizontalLayout>
        <HorizontalLayout padding="0,125,0,0" height="46">
          <Button name="BtnInstall" width="260" horzpaddingcenter="true" userdata="InstallBtn" text="快速安装" font="2"
           textcolor="0xffffffff" align="center" TabSuppot="true" %s />
        </HorizontalLayout>
        <HorizontalLayout padding="0,17,0,0" height="16">
          <Control />
          <Option name="CheckLicence" width="100" text="我已阅读并同意" textpadding="17,0,0,0" textcolor="#FF333333"
           userdata="LicenceChk" selected="true" TabSuppot="true" %s />
          <Button name="BtnLicenceLink" autocalcwidth="true" userdata="LicenceLnk" text="《安装许可协议》"
           textcolor="#FF51DB9E" hotfont="17" TabSuppot="true" />
          <Control />
        </HorizontalLayout>
        <HorizontalLayout padding="0,30,0,0" width="500" height="34" horzpaddingcenter="true">
          <RichEdit name="EditInstallPath" text="$global_install_path$" userdata="InstallPath" textpadding="15,8,0,8"
           textcolor="#FF333333" multiline="false" rich="false" autohscroll="true" transparent="true"
           wantreturn="false" EditWndUseCtrlBk="true" RichEditDpiTextPadding="true"
           normalimage="file='Image/BkPath.png' source='0,0,500,34'" hotimage="file='Image/BkPath.png' source='500,0,1000,34'"
           pushedimage="file='Image/BkPath.png' source='500,0,1000,34'" focusedimage="file='Image/BkPath.png' source='500,0,1000,34'" />
          <Button name="BtnSelectPath" float="true" floatalign="right,vcenter" width="38" height="34" userdata="SelectDirBtn"
           normalimage="file='Image/BtnSelectPath.svg' source='0,0,38,34'" hotimage="file='Image/BtnSelectPath.svg' source='38,0,76,34'"
           pushedimage="file='Image/BtnSelectPath.svg' source='76,0,114,34'" TabSuppot="true" />
        </HorizontalLayout>
        <HorizontalLayout padding="0,18,0,0" height="16">
          <Option name="ShouldStartWithWindowsChk" padding="52,0,0,0" width="180" text="开机自动启动Tessaly"
           userdata="ShouldStartWithWindowsChk" selected="true" align="left" textpadding="17,0,0,0" textcolor="#FF333333" %s />
          <Option name="StartMenuShortcutChk" padding="100,0,0,0" width="180" text="创建开始菜单快捷方式"
           userdata="StartMenuShortcutChk" selected="true" align="left" textpadding="17,0,0,0" textcolor="#FF333333" %s />
        </HorizontalLayout>
      </VerticalLayout>
      <VerticalLayout name="VertInstallView" bkimage="Image/InstallBk0.png" Tag="2000">
        <Control height="322" />
        <Progress name="ProgressInstall" padding="0,0,0,16" width="490" height="16" horzpaddingcenter="true"
         bkimage="Image/ProgressBk.svg" foreimage="Image/ProgressFore.svg" />
        <Label name="LabelInstallValue" padding="0,0,0,21" width="110" height="19" horzpaddingcenter="true" align="left"
         text="安装中...  (75%%)" font="1" textcolor="#FF333333" />
      </VerticalLayout>
      <VerticalLayout name="VertCompleteView" bkimage="Image/BkViewComplete.png">
        <HorizontalLayout padding="0,10,0,0" height="24">
          <Label padding="16,0,0,0" width="16" height="16" vertpaddingcenter="true" bkimage="Image/logo.png" />
          <Label name="CompleteViewlabel" padding="3,0,0,0" align="left" text="Tessaly" textcolor="#FF333333" />
        </HorizontalLayout>
        <Control height="80" />
        <HorizontalLayout padding="75,0,75,0">
          <VerticalLayout>
            <Label padding="0,36,0,0" width="156" height="156" horzpaddingcenter="true" bkimage="Image/QuickMark.png" />
            <Label padding="0,10,0,0" height="19" horzpaddingcenter="true" autocalcwidth="true" font="1"
             textcolor="#FF333333" text="扫码访问产品主页" />
          </VerticalLayout>
        </HorizontalLayout>
        <Button name="BtnStart" padding="0,0,0,35" width="260" height="46" horzpaddingcenter="true" userdata="InstallBtn"
         text="立即体验" font="2" textcolor="0xffffffff" TabSuppot="true" %s />
      </VerticalLayout>
    </TabLayout>
    <HorizontalLayout name="HorizCaptionBtn" float="true" pos="0,10,0,0" width="600" height="24">
      <Control />
      <Button name="minbtn" width="24" height="24" vertpaddingcenter="true" tooltip="最小化" TabSuppot="false"
       normalimage="Image/BtnMin.svg" hotimage="Image/BtnMin.svg" pushedimage="Image/BtnMin.svg" />
      <Button name="BtnClose" padding="2,0,10,0" width="24" height="24" vertpaddingcenter="true" tooltip="关闭"
       TabSuppot="false" normalimage="Image/BtnClose.svg" hotimage="Image/BtnClose.svg" pushedimage="Image/BtnClose.svg" />
    </HorizontalLayout>
  </Container>
</Window>
""" % (btn, check_images(6), check_images(6), check_images(6), btn)).encode("utf-8")


def main():
    out = sys.argv[1]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("font.xml", font_xml())
        z.writestr("Layout/Layout.xml", layout_xml())
        for seed, (name, (w, h)) in enumerate(sorted(PNGS.items())):
            for p in PERCENTS:
                suffix = "" if p == 100 else "@%d" % p
                z.writestr("Image/%s%s.png" % (name, suffix), png(w * p // 100, h * p // 100, seed * 10 + p))
        # The code image: a PNG stands in for the shipped JPEG (no JPEG writer here).
        for p in PERCENTS:
            suffix = "" if p == 100 else "@%d" % p
            z.writestr("Image/QuickMark%s.png" % suffix, png(156 * p // 100, 156 * p // 100, 99 + p))
        for name, (w, h) in SVGS.items():
            z.writestr("Image/%s.svg" % name, svg(w, h))


if __name__ == "__main__":
    main()
