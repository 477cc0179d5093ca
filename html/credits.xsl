<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
    <xsl:output method="html" doctype-system="about:legacy-compat"/>

    <xsl:template match="/credits">
        <html lang="en">
            <head>
                <title>Legal Info</title>
                <link rel="stylesheet" href="style/round_dark.css"/>
            </head>
            <body class="credits-page">
                <h1>Legal Info</h1>
                <xsl:apply-templates select="group"/>
            </body>
        </html>
    </xsl:template>

    <xsl:template match="group">
        <section class="card">
            <h2><xsl:value-of select="@title"/></h2>
            <table class="list">
                <thead><tr><th>Library</th><th>Licence</th><th>Copyright</th></tr></thead>
                <tbody><xsl:apply-templates select="library"/></tbody>
            </table>
        </section>
    </xsl:template>

    <xsl:template match="library">
        <tr><xsl:for-each select="*"><td><xsl:value-of select="."/></td></xsl:for-each></tr>
    </xsl:template>
</xsl:stylesheet>
